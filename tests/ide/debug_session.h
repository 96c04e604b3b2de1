// Debug runs driven by a test: what each pause shows, and how the run goes on from it.
#pragma once

#include <QTextCursor>
#include <functional>
#include <vector>

#include "debugger.h"
#include "moxpad_fixture.h"

// Goes on from each pause with the next step, after noting where the run waited and what
// `atPause` wants to see there; with no step left, continues.
struct DebugSession {
  std::vector<MoxStep> steps;
  std::function<void()> atPause;
  std::vector<int> lines;
  QMetaObject::Connection connection;

  explicit DebugSession(std::vector<MoxStep> planned, std::function<void()> look = {})
      : steps(std::move(planned)), atPause(std::move(look)) {
    connection = QObject::connect(Debugger, &TDebugger::paused, [this] {
      lines.push_back(Debugger->PausedLine());
      if (atPause) atPause();
      if (!Debugger->Paused()) return;  // the look went on itself (Stop)
      const std::size_t done = lines.size() - 1;
      Debugger->Resume(done < steps.size() ? steps[done] : MoxStep::Continue);
    });
  }
  ~DebugSession() { QObject::disconnect(connection); }
};

// File > New holding the text, with breakpoints on the lines; Run and Debug enabled for it.
inline TCodeEditor* EditorWithBreakpoints(const QString& text, const std::vector<int>& lines) {
  TCodeEditor* editor = NewEditor(text);
  for (int line : lines) editor->ToggleBreakpoint(line);
  Main->AppIdle();
  return editor;
}
