// The console under a script that prints 200,000 lines, against mox writing the same
// lines to a file: the time from the start of the run until the console shows the last
// line, and mox's time for the same script. Run it with bench/console.sh.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <cstdio>

#include "bench_moxpad.h"
#include "console_form.h"
#include "main_window.h"
#include "scripting.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: mox_console_bench MOX [LINES]\n");
    return 2;
  }
  const QString mox = QString::fromLocal8Bit(argv[1]);
  const int lines = argc > 2 ? std::atoi(argv[2]) : 200000;
  const std::string script =
      "for {set i 0} {$i < " + std::to_string(lines) + "} {inc i} {print line $i of the output}";
  QTemporaryDir dir;
  const QString path = dir.filePath("print.mox");
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write(script.c_str());
  }

  // The two interleave, five runs each, so that a busy moment of the machine falls on
  // both alike; the best run of each counts.
  TMain main;
  ShowBenchMoxPad(main);
  QElapsedTimer clock;
  qint64 best = -1, console = -1;
  auto keep = [](qint64& least, qint64 ms) { least = least < 0 ? ms : std::min(least, ms); };
  for (int run = 0; run < 5; ++run) {
    QProcess process;  // mox, its output into a file
    process.setStandardOutputFile(dir.filePath("out.txt"));
    clock.start();
    process.start(mox, {path});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) return 1;
    keep(best, clock.elapsed());

    ConsoleClear();
    QCoreApplication::processEvents();
    clock.start();
    RunScriptText(script, false);
    QCoreApplication::processEvents();  // the console shows its end
    keep(console, clock.elapsed());
  }
  const QString last = ConsoleForm->mCode->toPlainText().section(QChar('\n'), -2, -2);
  if (last != QString("line %1 of the output").arg(lines - 1)) return 1;
  std::printf("%d lines: mox into a file %lld ms, the MoxPad console %lld ms (%.2f times)\n", lines,
              static_cast<long long>(best), static_cast<long long>(console),
              best > 0 ? static_cast<double>(console) / static_cast<double>(best) : 0.0);
  Main = nullptr;
  return 0;
}
