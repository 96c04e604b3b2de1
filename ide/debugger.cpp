/*
 * Lets a script run from an editor pause between commands while the window goes on working. Debug
 * files the text under a fresh source number and installs the hook; each command the hook hears is
 * traced through that number to an editor line, and the current step decides whether to wait
 * there. Waiting means a nested event loop inside the hook call, so the runtime stays suspended
 * until Resume or Stop ends the loop. The pointer to that loop doubles as the paused state, which
 * most entry points check first.
 */
#include "debugger.h"

#include <QEventLoop>
#include <QTextDocument>
#include <iterator>

#include "bytes.h"
#include "code_editor.h"
#include "main_window.h"
#include "scripting.h"

TDebugger* Debugger = nullptr;

// Paused at depth 3, Over stops next at depth 3 or 2 and passes a call at depth 4 unless a
// breakpoint is there; Out needs depth 2 or less.
bool MoxPausesAt(MoxStep step, uint32_t from, uint32_t depth, bool breakpoint) {
  switch (step) {
    case MoxStep::Into:
      return true;
    case MoxStep::Over:
      return breakpoint || depth <= from;
    case MoxStep::Out:
      return breakpoint || depth < from;
    case MoxStep::Continue:
      break;
  }
  return breakpoint;
}

TDebugger::TDebugger(QObject* parent) : QObject(parent) {
  Debugger = this;
}

TDebugger::~TDebugger() {
  StopDebugging();
  if (Debugger == this) Debugger = nullptr;
}

void TDebugger::Debug(TCodeEditor* editor) {
  if (!MainRuntime || Paused()) return;
  // Texts whose editor closed or changed can pause nothing again.
  for (auto text = texts_.begin(); text != texts_.end();) {
    const bool live = text->second.editor &&
                      text->second.editor->mCode->document()->revision() == text->second.revision;
    text = live ? std::next(text) : texts_.erase(text);
  }
  // One copy serves both the line table and the run, so command offsets and line starts refer to
  // the same bytes.
  const std::string code = editor->Text();
  const uint32_t source = nextSource_++;
  texts_[source] = {editor, editor->mCode->document()->revision(), MoxLineStarts(code)};
  if (!debugging_) {
    MoxRuntime::SetDebugHook(MainRuntime, Hook);
    debugging_ = true;
  }
  // A step left from the last run, such as Into, would otherwise pause this one at its first
  // command.
  step_ = MoxStep::Continue;
  Main->RunEditor(editor, code, {source, 0});
}

void TDebugger::StopDebugging() {
  if (Paused()) Stop();
  if (debugging_ && MainRuntime) MoxRuntime::SetDebugHook(MainRuntime, nullptr);
  debugging_ = false;
  texts_.clear();
}

void TDebugger::Resume(MoxStep step) {
  if (!loop_) return;
  step_ = step;
  // Quitting a loop that has not started has no lasting effect, so the flag tells Pause not to
  // enter it.
  resumeAsked_ = true;
  loop_->quit();
}

void TDebugger::Stop() {
  if (!loop_) return;
  step_ = MoxStep::Continue;
  RequestStop();
  resumeAsked_ = true;
  loop_->quit();
}

void TDebugger::Hook(MoxRuntime* runtime, MoxOrigin command) {
  if (Debugger) Debugger->Heard(runtime, command);
}

// Source numbers start at 1, so 0 means no debugged text. The line is written only on success.
const TDebugger::RunText* TDebugger::TextOf(MoxOrigin origin, int* line) const {
  if (!origin.source) return nullptr;
  const auto found = texts_.find(origin.source);
  if (found == texts_.end()) return nullptr;
  const RunText& text = found->second;
  if (!text.editor || text.editor->mCode->document()->revision() != text.revision) return nullptr;
  *line = MoxLineOfOffset(text.lineStarts, origin.offset);
  return &text;
}

void TDebugger::Heard(MoxRuntime* runtime, MoxOrigin command) {
  if (loop_) return;  // code run while paused (the console's) does not pause
  int line = -1;
  const RunText* text = TextOf(command, &line);
  if (!text) return;  // from no open editor's text as it is: runs on
  const uint32_t depth = MoxRuntime::DebugFrameCount(runtime);
  if (!MoxPausesAt(step_, stepFrom_, depth, text->editor->HasBreakpoint(line))) return;
  Pause(text->editor, line, depth);
}

void TDebugger::Pause(TCodeEditor* editor, int line, uint32_t depth) {
  FlushConsoleOutput();
  pausedEditor_ = editor;
  pausedLine_ = line;
  stepFrom_ = depth;
  step_ = MoxStep::Continue;
  // The window stays usable meanwhile, as under a dialog: the console evaluates in the
  // paused command's environment, and the Code menu goes on from here.
  QEventLoop loop;
  loop_ = &loop;
  resumeAsked_ = false;
  editor->ShowPausedLine(line);
  if (Main) Main->ShowPaused(editor);
  emit paused();
  if (!resumeAsked_) loop.exec();  // a listener may have gone on already
  // Cleared before the local loop goes out of scope; listeners to resumed then see the run as no
  // longer paused.
  loop_ = nullptr;
  // The editor may have closed during the wait, which nulls this pointer but not the parameter.
  if (pausedEditor_) pausedEditor_->ShowPausedLine(-1);
  pausedEditor_ = nullptr;
  pausedLine_ = -1;
  emit resumed();
}

std::vector<MoxStackEntry> TDebugger::Stack() const {
  std::vector<MoxStackEntry> stack;
  if (!MainRuntime || !Paused()) return stack;
  // The evaluations of one environment (a body, its loops' codes, its brackets) are one
  // entry, at the innermost command among them.
  const MoxEnv* last = nullptr;
  // Frames with environments A, B, B, outermost first, give two entries: B at its last frame, then
  // A.
  for (uint32_t i = MoxRuntime::DebugFrameCount(MainRuntime); i-- > 0;) {
    const MoxDebugFrame& frame = MoxRuntime::DebugFrameAt(MainRuntime, i);
    if (frame.env == last) continue;
    last = frame.env;
    MoxStackEntry entry;
    entry.env = frame.env;
    if (frame.env && frame.env->func) entry.function = QString::fromStdString(frame.env->func->name);
    else if (frame.env && frame.env->catcherFor) entry.function = "(catcher)";
    else if (frame.env != MainRuntime->rootEnv) entry.function = "(enveval)";
    int line = -1;
    if (const RunText* text = TextOf(frame.command, &line)) {
      entry.editor = text->editor;
      entry.line = line;
    }
    stack.push_back(entry);
  }
  return stack;
}

MoxValuePtr TDebugger::EvaluateHere(std::string_view code, std::string* error) {
  if (!MainRuntime) return nullptr;
  return MoxRuntime::EvaluateWhilePaused(MainRuntime, code.data(),
                                         static_cast<uint32_t>(code.size()), error);
}
