#include "scripting.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <mutex>

#include "bytes.h"
#include "code_editor.h"
#include "console_form.h"
#include "debugger.h"
#include "ide_functions.h"

TMain* Main = nullptr;
TConsoleForm* ConsoleForm = nullptr;
QMdiSubWindow* DocForm = nullptr;
QMdiSubWindow* GraphicsForm = nullptr;
QMdiSubWindow* VariablesForm = nullptr;
MoxRuntime* MainRuntime = nullptr;
QImage* CanvasBitmap = nullptr;
int ScriptDepth = 0;

namespace {

// The outermost run: the editor it came from and the text it runs, which the error's
// offset points into.
QPointer<TCodeEditor> runSource;
const std::string* runText = nullptr;

// Whether an outermost run is on, for RequestStop from other threads: a request is made
// only while one is, and none outlives it.
std::mutex stopMutex;
bool stoppable = false;
uint64_t runNumber = 0;  // of the latest outermost run

const char kScriptDialog[] = "moxScriptDialog";

// Output of a running script, not shown yet. A busy script lets nothing be painted, so
// the console takes it in one piece when anything could show it: before any event is
// handled (OutputFlusher), before a dialog opens, before the console is cleared or read,
// and at the end of the outermost run.
std::string pendingOutput;
constexpr std::size_t kMostPending = 1 << 22;

}  // namespace

void FlushConsoleOutput() {
  if (pendingOutput.empty()) return;
  std::string text;
  text.swap(pendingOutput);
  if (ConsoleForm) ConsoleForm->Write(text);
}

namespace {

class OutputFlusher : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent*) override {
    FlushConsoleOutput();
    return false;
  }
};
OutputFlusher* outputFlusher = nullptr;  // from InitScripting to DoneScripting

// Closes the dialogs that scripts wait on while the run `number` is still on; in the main
// thread.
void CloseScriptDialogs(uint64_t number) {
  {
    std::lock_guard<std::mutex> lock(stopMutex);
    if (!stoppable || number != runNumber) return;
  }
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(widget);
        dialog && dialog->isVisible() && dialog->property(kScriptDialog).toBool())
      dialog->reject();
}

// Takes the request to close the dialogs of a stopped run to the main thread.
class DialogCloser : public QObject {
 public:
  struct Request : QEvent {
    explicit Request(uint64_t run) : QEvent(kType), number(run) {}
    uint64_t number;
  };
  static inline const QEvent::Type kType = static_cast<QEvent::Type>(QEvent::registerEventType());

 protected:
  bool event(QEvent* event) override {
    if (event->type() != kType) return QObject::event(event);
    CloseScriptDialogs(static_cast<Request*>(event)->number);
    return true;
  }
};
DialogCloser* dialogCloser = nullptr;  // from InitScripting to DoneScripting

void SetStoppable(bool on) {
  std::lock_guard<std::mutex> lock(stopMutex);
  stoppable = on;
  if (on) ++runNumber;
  MoxRuntime::ClearInterrupt(MainRuntime);
}

}  // namespace

void InitScripting() {
  MainRuntime = MoxRuntime::Create().release();
  MoxRuntime::InstallCallback(MainRuntime, MOX_CALLBACK_WRITE, WriteToConsole);
  MoxRuntime::InstallCallback(MainRuntime, MOX_CALLBACK_ERROR_REPORT, ReportErrorToConsole);
  RegisterIdeFunctions();
  ResetIdeState();
  CanvasBitmap = new QImage();
  outputFlusher = new OutputFlusher;
  if (qApp) qApp->installEventFilter(outputFlusher);
  std::lock_guard<std::mutex> lock(stopMutex);
  dialogCloser = new DialogCloser;
}

void DoneScripting() {
  FlushConsoleOutput();
  delete outputFlusher;  // leaves the application's filters as it goes
  outputFlusher = nullptr;
  {
    std::lock_guard<std::mutex> lock(stopMutex);
    delete dialogCloser;
    dialogCloser = nullptr;
  }
  delete CanvasBitmap;
  CanvasBitmap = nullptr;
  MoxRuntime::Destroy(MainRuntime);
  MainRuntime = nullptr;
}

void ConsoleWrite(std::string_view text) {
  if (ScriptDepth == 0) {
    FlushConsoleOutput();
    if (ConsoleForm) ConsoleForm->Write(text);
    return;
  }
  pendingOutput.append(text);
  if (pendingOutput.size() >= kMostPending) FlushConsoleOutput();
}

void ConsoleClear() {
  FlushConsoleOutput();
  if (ConsoleForm) ConsoleForm->Clear();
}

namespace {

// A console command while a debug run is paused: its error is the console's, not the run's.
void RunWhilePaused(std::string_view text) {
  std::string error;
  MoxValuePtr result = Debugger->EvaluateHere(text, &error);
  FlushConsoleOutput();
  if (!result) {
    ConsoleWrite("MOX Error: " + error + "\r\n");
    return;
  }
  const char* shown = MoxValue::ToText(result.get());
  if (*shown) {
    ConsoleWrite(shown);
    ConsoleWrite("\r\n");
  }
}

}  // namespace

void RunScriptText(std::string_view text, bool echo, TCodeEditor* source, MoxOrigin origin) {
  if (!MainRuntime) return;
  if (Debugger && Debugger->Paused()) {
    if (echo) RunWhilePaused(text);
    return;
  }
  // The caller's text may change while the script runs (a handler that replaces itself),
  // and the runtime reads the code in place: evaluate a copy of our own.
  const std::string copy(text);
  const bool outermost = ScriptDepth == 0;
  if (outermost) {
    runSource = source;
    runText = &copy;
    SetStoppable(true);
  }
  ++ScriptDepth;
  MoxValuePtr result;
  if (origin.source) {
    MoxValuePtr code = MoxValue::FromBytes(copy.data(), copy.size());
    MoxRuntime::SetOrigin(code.get(), origin);
    result = MoxRuntime::EvaluateValue(MainRuntime, code.get(), 1);
  } else {
    result = MoxRuntime::Evaluate(MainRuntime, copy.c_str(), static_cast<uint32_t>(copy.size()), 1);
  }
  --ScriptDepth;
  if (outermost) {
    FlushConsoleOutput();
    SetStoppable(false);
    runSource = nullptr;
    runText = nullptr;
  }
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

void RequestStop() {
  std::lock_guard<std::mutex> lock(stopMutex);
  if (!stoppable || !MainRuntime) return;
  MoxRuntime::RequestInterrupt(MainRuntime);
  // A script waiting on a dialog checks again once the dialog is gone. Posted: this may
  // run on another thread, and the dialog's own loop delivers the request.
  if (dialogCloser) QCoreApplication::postEvent(dialogCloser, new DialogCloser::Request(runNumber));
}

void MarkScriptDialog(QDialog* dialog) {
  FlushConsoleOutput();
  dialog->setProperty(kScriptDialog, true);
}

void ReportErrorToConsole(MoxRuntime* runtime, uint32_t, const char* message) {
  FlushConsoleOutput();  // the error's lines start where what the console holds ends
  const int start = ConsoleForm ? ConsoleForm->EndPosition() : 0;
  ConsoleWrite("MOX Error: ");
  ConsoleWrite(message ? message : "");
  ConsoleWrite("\r\n");
  FlushConsoleOutput();
  // Only the outermost run reports, and its text is the one the offset points into.
  TCodeEditor* editor = runSource.data();
  if (!editor || !runText) return;
  const int line = MoxLineAtOffset(*runText, MoxRuntime::ErrorCommandOffset(runtime));
  if (ConsoleForm) ConsoleForm->LinkToEditor(start, editor, line);
  editor->ShowErrorLine(line);
}
