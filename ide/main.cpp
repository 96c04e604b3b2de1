// MoxPad's entry point.
#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "application.h"
#include "console_form.h"
#include "large_stack.h"
#include "main_window.h"
#include "scripting.h"
#include "toolbar_icons.h"

namespace {

bool HaveDisplay() {
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
  // Scripts run on the GUI thread, so its own stack must carry their nesting.
  MoxRaiseMainStackLimit();
  if (!HaveDisplay()) {
    std::fprintf(stderr,
                 "moxpad: no display to show its windows on (neither DISPLAY nor "
                 "WAYLAND_DISPLAY is set). Start it in a desktop session, or use mox.\n");
    return 1;
  }
  // The arguments as the shell split them, before QApplication takes out its own options.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  try {
    MoxPadApplication application(argc, argv);
    application.setWindowIcon(MoxApplicationIcon());
    TMain main(std::move(arguments));
    Main = &main;
    ConsoleForm = new TConsoleForm;
    main.AddChild(ConsoleForm);
    if (QScreen* screen = QGuiApplication::primaryScreen())
      main.move(screen->availableGeometry().center() - main.rect().center());
    main.show();
    application.exec();
    Main = nullptr;
  } catch (const std::exception& error) {
    MoxShowException(error.what());
  }
  return 0;
}
