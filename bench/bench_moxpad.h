// The MoxPad the editor and console benchmarks measure: the main window with its console,
// as the entry point builds them, shown at a size of its own and drawn once.
#pragma once

#include <QCoreApplication>

#include "console_form.h"
#include "main_window.h"
#include "scripting.h"

inline void ShowBenchMoxPad(TMain& main) {
  Main = &main;
  ConsoleForm = new TConsoleForm;
  main.AddChild(ConsoleForm);
  main.resize(1000, 700);
  main.show();
  QCoreApplication::processEvents();
}
