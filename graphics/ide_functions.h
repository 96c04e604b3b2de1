// The functions MoxPad adds to MainRuntime, and the event code they keep.
#pragma once

#include <string>

extern std::string SizeHandlerCode;   // run after the graphics window's canvas is resized
extern std::string TimerHandlerCode;  // run on every tick of the timer after start-up

extern std::string KeyHandlerCode, CharHandlerCode, DownHandlerCode, UpHandlerCode,
    MotionHandlerCode;

// Defines MoxPad's own natives in MainRuntime, after the standard library.
void RegisterIdeFunctions();
// The start-up state: black drawing colour, no event code.
void ResetIdeState();
