// The code editor on a large file: a MOX text of about 10 MB in 200,000 lines is written,
// opened, coloured, scrolled through, searched and saved in a real MoxPad editor, and the
// time of each step is printed with the longest time the event loop was kept waiting
// (what a user would feel as a freeze). Run it with bench/editor.sh.
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <cstdio>

#include "code_editor.h"
#include "bench_moxpad.h"
#include "console_form.h"
#include "highlighter.h"
#include "main_window.h"
#include "scripting.h"

namespace {

QByteArray LargeScript(int lines) {
  QByteArray text;
  text.reserve(lines * 56);
  for (int i = 0; i < lines; ++i) {
    switch (i % 4) {
      case 0:
        text +=
            "func step" + QByteArray::number(i) + " {a b} {  # a helper of this line and no more\n";
        break;
      case 1:
        text += "  set total [expr {$a * 3 + $b * 7}]; print \"total: $total\\n\"\n";
        break;
      case 2:
        text += "  return [index {10 20 30 40} [expr {$a % 4}]]  ## a block comment ## x\n";
        break;
      default:
        text += "}  ;# end\n";
    }
  }
  return text;
}

// Runs the event loop until `done` holds, and gives the longest gap between two ticks of
// a 1 ms timer meanwhile: how long input would have waited at worst.
qint64 LongestWait(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0, longest = 0;
  QTimer tick;
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - last);
    last = now;
  });
  tick.start();
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return longest;
}

void Report(const char* step, qint64 ms, qint64 wait = -1) {
  if (wait < 0)
    std::printf("| %-38s | %8lld |          |\n", step, static_cast<long long>(ms));
  else
    std::printf("| %-38s | %8lld | %8lld |\n", step, static_cast<long long>(ms),
                static_cast<long long>(wait));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const int lines = argc > 1 ? std::atoi(argv[1]) : 200000;
  QTemporaryDir dir;
  const QString path = dir.filePath("large.mox");
  const QByteArray bytes = LargeScript(lines);
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return 1;
  }
  std::printf("%d lines, %.1f MB\n\n", lines, static_cast<double>(bytes.size()) / 1e6);
  std::printf("| %-38s | %8s | %8s |\n", "step", "ms", "wait ms");
  std::printf("|%s|%s|%s|\n", QByteArray(40, '-').data(), QByteArray(10, '-').data(),
              QByteArray(10, '-').data());
  TMain main;
  ShowBenchMoxPad(main);

  QElapsedTimer clock;
  clock.start();
  auto* editor = new TCodeEditor;
  main.AddChild(editor);
  if (!LoadFile(editor, path)) return 1;
  Report("open (LoadFile)", clock.elapsed());

  clock.restart();
  auto* highlighter = editor->mCode->document()->findChild<TMoxHighlighter*>();
  const qint64 colouring = LongestWait([&] { return !highlighter || !highlighter->Pending(); });
  Report(highlighter ? "colour every line (in the background)" : "colour (no highlighter)",
         clock.elapsed(), colouring);
  // The last line that holds code must be coloured by now.
  const QTextBlock last = editor->mCode->document()->lastBlock().previous();
  if (last.layout()->formats().isEmpty()) return 1;

  clock.restart();
  QScrollBar* bar = editor->mCode->verticalScrollBar();
  qint64 scrolling = 0;
  for (int step = 0; step <= 20; ++step) {
    bar->setValue(bar->maximum() * step / 20);
    scrolling = std::max(scrolling, LongestWait([n = 0]() mutable { return ++n > 3; }));
  }
  Report("scroll top to bottom in 20 steps", clock.elapsed(), scrolling);

  clock.restart();
  QTextCursor found = editor->mCode->document()->find("step" + QString::number(lines - 4));
  Report("find a word near the end", clock.elapsed());
  if (found.isNull()) return 1;

  clock.restart();
  editor->mCode->setTextCursor(found);
  editor->mCode->insertPlainText("x");
  const qint64 typing = LongestWait([&] { return !highlighter || !highlighter->Pending(); });
  Report("type a character there", clock.elapsed(), typing);

  clock.restart();
  if (!SaveFile(editor, path)) return 1;
  Report("save", clock.elapsed());
  editor->mCode->document()->setModified(false);
  delete editor;
  Main = nullptr;
  return 0;
}
