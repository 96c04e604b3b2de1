#include "scripting.h"

#include "console_form.h"
#include "ide_functions.h"

TMain* Main = nullptr;
TConsoleForm* ConsoleForm = nullptr;
QMdiSubWindow* DocForm = nullptr;
QMdiSubWindow* GraphicsForm = nullptr;
MoxRuntime* MainRuntime = nullptr;
QImage* CanvasBitmap = nullptr;
int ScriptDepth = 0;

void InitScripting() {
  MainRuntime = MoxRuntime::Create().release();
  MoxRuntime::InstallCallback(MainRuntime, MOX_CALLBACK_WRITE, WriteToConsole);
  MoxRuntime::InstallCallback(MainRuntime, MOX_CALLBACK_ERROR_REPORT, ReportErrorToConsole);
  RegisterIdeFunctions();
  ResetIdeState();
  CanvasBitmap = new QImage();
}

void DoneScripting() {
  delete CanvasBitmap;
  CanvasBitmap = nullptr;
  MoxRuntime::Destroy(MainRuntime);
  MainRuntime = nullptr;
}

void ConsoleWrite(std::string_view text) {
  if (ConsoleForm) ConsoleForm->Write(text);
}

void ConsoleClear() {
  if (ConsoleForm) ConsoleForm->Clear();
}

void RunScriptText(std::string_view text, bool echo) {
  if (!MainRuntime) return;
  // The caller's text may change while the script runs (a handler that replaces itself),
  // and the runtime reads the code in place: evaluate a copy of our own.
  const std::string copy(text);
  ++ScriptDepth;
  MoxValuePtr result =
      MoxRuntime::Evaluate(MainRuntime, copy.c_str(), static_cast<uint32_t>(copy.size()), 1);
  --ScriptDepth;
  const char* shown = MoxValue::ToText(result.get());
  if (echo && *shown) {
    ConsoleWrite(shown);
    ConsoleWrite("\r\n");
  }
}

void SetGlobalText(std::string_view name, std::string_view text) {
  if (!MainRuntime) return;
  MoxValuePtr value = MoxValue::FromText(text);
  MoxRuntime::AssignVariable(MainRuntime, name, value.get(), MoxAssignMode::Global);
}

void WriteToConsole(MoxRuntime*, const char* text) {
  ConsoleWrite(text ? text : "");
}

void ReportErrorToConsole(MoxRuntime*, uint32_t, const char* message) {
  ConsoleWrite("MOX Error: ");
  ConsoleWrite(message ? message : "");
  ConsoleWrite("\r\n");
}
