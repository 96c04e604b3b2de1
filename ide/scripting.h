// MoxPad's scripting state and the operations the whole IDE shares: the one runtime
// MainRuntime, the console's output, running script text and setting globals.
#pragma once

#include <QImage>
#include <string>
#include <string_view>

#include "mox.h"

class QDialog;
class TMain;
class TCodeEditor;
class TConsoleForm;
class QMdiSubWindow;

extern TMain* Main;                  // the main window
extern TConsoleForm* ConsoleForm;    // the console, from start-up to shut-down
extern QMdiSubWindow* DocForm;       // the documentation window while it is open
extern QMdiSubWindow* GraphicsForm;  // the graphics window while it is open
extern QMdiSubWindow* VariablesForm;  // the variables window while it is open
extern MoxRuntime* MainRuntime;      // owned by Main: all IDE script text runs here
extern QImage* CanvasBitmap;         // owned by Main: the canvas
extern int ScriptDepth;              // RunScriptText calls now running, nested ones included

// Creates MainRuntime with the console callbacks and the IDE functions, and an empty
// CanvasBitmap; DoneScripting frees CanvasBitmap, then MainRuntime.
void InitScripting();
void DoneScripting();

// Appends bytes at the end of the console (CR dropped, LF a line break) and shows the end.
// While a script runs, the bytes are kept and shown together before anything could show
// them (an event, a dialog, clearing or reading the console, the end of the run).
void ConsoleWrite(std::string_view text);
// Empties the console.
void ConsoleClear();
// Shows what a running script wrote and the console has not shown yet (see ConsoleWrite).
void FlushConsoleOutput();
// Evaluates a private copy of the text in MainRuntime at function level; with echo, a
// non-empty result is written to the console followed by a line break. A run from a code
// editor names it (`source`): when the run fails, the editor marks the line of the failed
// command and the console's error line leads back there. A debug run gives the text its
// origin. While a debug run is paused, a console command (echo) runs in the paused
// command's environment and leaves the paused run as it was; any other run waits out the
// pause unrun (a handler's event, a timer's tick).
void RunScriptText(std::string_view text, bool echo, TCodeEditor* source = nullptr,
                   MoxOrigin origin = {});
// Asks the outermost running script to stop; it ends with the error "interrupted" at its
// next check. Nothing happens while no script runs. Safe to call from any thread.
void RequestStop();
// Marks a dialog that a script waits on: a Stop request closes it (as its Escape would), so
// that the script gets to its next check.
void MarkScriptDialog(QDialog* dialog);
// Makes the global variable `name` of MainRuntime hold a copy of `text`.
void SetGlobalText(std::string_view name, std::string_view text);

// Slot 1 and slot 5 of MainRuntime.
void WriteToConsole(MoxRuntime* runtime, const char* text);
void ReportErrorToConsole(MoxRuntime* runtime, uint32_t position, const char* message);
