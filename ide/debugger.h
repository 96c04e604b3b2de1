// MoxPad's debugger: runs of an editor's text that pause before the commands on its
// breakpoints' lines, stepping from a pause, and the paused run's frames.
//
// A debug run gives its text an origin of its own (a source number per run); every code
// cut from that text keeps it (function bodies, loop codes, handlers), so a pause is found
// from a command's byte offset in the text as it was when the run began. Code whose origin
// is no open editor, or whose editor's text has changed since, runs without stopping.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mox.h"

class QEventLoop;
class TCodeEditor;

// How a run goes on from a pause.
enum class MoxStep : uint8_t {
  Continue,  // to the next breakpoint
  Into,      // to the next command anywhere
  Over,      // to the next command as deep as the paused one or less
  Out,       // to the next command less deep than the paused one
};

// Whether a command `depth` evaluations deep pauses, the run having gone on by `step` from
// a pause `from` deep; `breakpoint`: the command's line has one.
bool MoxPausesAt(MoxStep step, uint32_t from, uint32_t depth, bool breakpoint);

// One evaluation of a paused run, as the call stack shows it.
struct MoxStackEntry {
  QString function;  // the function it runs, or "" at the top level
  QPointer<TCodeEditor> editor;  // where its command is, when that is an open editor's text
  int line = -1;
  MoxEnv* env = nullptr;
};

class TDebugger : public QObject {
  Q_OBJECT
 public:
  explicit TDebugger(QObject* parent = nullptr);
  ~TDebugger() override;

  // Runs the editor's text as Run does, pausing as its breakpoints ask. Debugging stays on
  // after the run ends, so that the handlers it installed pause too, until StopDebugging.
  void Debug(TCodeEditor* editor);
  // Ends debugging: no run pauses again until the next Debug.
  void StopDebugging();
  bool Debugging() const { return debugging_; }
  bool Paused() const { return loop_ != nullptr; }

  // From a pause: goes on as the step says.
  void Resume(MoxStep step);
  // From a pause: ends the run with "interrupted".
  void Stop();

  // The paused run's evaluations that came from open editors' texts and the top level,
  // innermost first.
  std::vector<MoxStackEntry> Stack() const;
  // Code evaluated in the paused command's environment (the console's while paused): the
  // result, or the error message in `error`.
  MoxValuePtr EvaluateHere(std::string_view code, std::string* error);

  // Where the run waits (null, -1 while not paused).
  TCodeEditor* PausedEditor() const { return pausedEditor_; }
  int PausedLine() const { return pausedLine_; }

 signals:
  void paused();
  void resumed();

 private:
  struct RunText {
    QPointer<TCodeEditor> editor;
    int revision = 0;  // of the editor's document when the run began
    std::vector<uint32_t> lineStarts;
  };
  static void Hook(MoxRuntime* runtime, MoxOrigin command);
  void Heard(MoxRuntime* runtime, MoxOrigin command);
  // The editor and line of a command's origin, when its editor is open and unchanged.
  const RunText* TextOf(MoxOrigin origin, int* line) const;
  void Pause(TCodeEditor* editor, int line, uint32_t depth);

  bool debugging_ = false;
  std::map<uint32_t, RunText> texts_;  // by source number
  uint32_t nextSource_ = 1;
  MoxStep step_ = MoxStep::Continue;
  uint32_t stepFrom_ = 0;
  QEventLoop* loop_ = nullptr;
  bool resumeAsked_ = false;
  QPointer<TCodeEditor> pausedEditor_;
  int pausedLine_ = -1;
};

extern TDebugger* Debugger;  // owned by Main
