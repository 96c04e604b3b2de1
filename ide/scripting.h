// MoxPad's scripting state and the operations the whole IDE shares: the one runtime
// MainRuntime, the console's output, running script text and setting globals.
#pragma once

#include <QImage>
#include <string>
#include <string_view>

#include "mox.h"

class TMain;
class TConsoleForm;
class QMdiSubWindow;

extern TMain* Main;                  // the main window
extern TConsoleForm* ConsoleForm;    // the console, from start-up to shut-down
extern QMdiSubWindow* DocForm;       // the documentation window while it is open
extern QMdiSubWindow* GraphicsForm;  // the graphics window while it is open
extern MoxRuntime* MainRuntime;      // owned by Main: all IDE script text runs here
extern QImage* CanvasBitmap;         // owned by Main: the canvas
extern int ScriptDepth;              // RunScriptText calls now running, nested ones included

// Creates MainRuntime with the console callbacks and the IDE functions, and an empty
// CanvasBitmap; DoneScripting frees CanvasBitmap, then MainRuntime.
void InitScripting();
void DoneScripting();

// Appends bytes at the end of the console (CR dropped, LF a line break) and shows the end.
void ConsoleWrite(std::string_view text);
// Empties the console.
void ConsoleClear();
// Evaluates a private copy of the text in MainRuntime at function level; with echo, a
// non-empty result is written to the console followed by a line break.
void RunScriptText(std::string_view text, bool echo);
// Makes the global variable `name` of MainRuntime hold a copy of `text`.
void SetGlobalText(std::string_view name, std::string_view text);

// Slot 1 and slot 5 of MainRuntime.
void WriteToConsole(MoxRuntime* runtime, const char* text);
void ReportErrorToConsole(MoxRuntime* runtime, uint32_t position, const char* message);
