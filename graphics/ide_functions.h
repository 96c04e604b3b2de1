// The functions MoxPad adds to MainRuntime, and the event code they keep.
#pragma once

#include <string>

#include "mox.h"

extern std::string SizeHandlerCode;   // run after the graphics window's canvas is resized
extern std::string TimerHandlerCode;  // run on every tick of the timer after start-up

extern std::string KeyHandlerCode, CharHandlerCode, DownHandlerCode, UpHandlerCode,
    MotionHandlerCode;

// "on": the event's code becomes the text, which keeps the origin the value's bytes had (a
// handler installed by a debug run pauses at its breakpoints).
void SetHandlerCode(std::string* code, const MoxValue* value);
// Runs an event's code as a script of its own, from where its text came from.
void RunHandler(const std::string& code);

// Defines MoxPad's own natives in MainRuntime, after the standard library.
void RegisterIdeFunctions();
// The start-up state: black drawing colour, no event code.
void ResetIdeState();
