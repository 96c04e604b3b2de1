// The functions MoxPad adds to MainRuntime, and the event code they keep.
#pragma once

#include <string>

extern std::string SizeHandlerCode;   // run after the graphics window's canvas is resized
extern std::string TimerHandlerCode;  // run on every tick of the timer after start-up

// Defines MoxPad's own natives in MainRuntime, after the standard library.
void RegisterIdeFunctions();
