// Events, the timer and dialogs: "beep", "process", "confirm", "message", "on" and
// "timer".
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <string>

#include "bytes.h"
#include "ide_functions.h"
#include "ide_natives.h"
#include "main_window.h"
#include "scripting.h"

namespace {

// The texts of all arguments run together, without leading and trailing bytes 0 to 32.
QString DialogText(uint32_t argc, const MoxValue* const* argv) {
  std::string text;
  for (uint32_t i = 0; i < argc; ++i) text.append(MoxValue::TextView(argv[i]));
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  std::size_t start = 0, end = text.size();
  while (start < end && blank(text[start])) ++start;
  while (end > start && blank(text[end - 1])) --end;
  return MoxBytesToText(std::string_view(text).substr(start, end - start));
}

}  // namespace

// beep: the system's simple beep.
MOX_IDE_NATIVE(MoxIdeBeep) {
  (void)runtime, (void)argc, (void)argv;
  QApplication::beep();
  return nullptr;
}

// process: dispatches every waiting event; handlers run nested in the calling script, and
// an error they raise stops it at this call.
MOX_IDE_NATIVE(MoxIdeProcess) {
  (void)runtime, (void)argc, (void)argv;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return nullptr;
}

// confirm TEXT...: a Yes/No question; "1" for Yes, empty for No.
MOX_IDE_NATIVE(MoxIdeConfirm) {
  (void)runtime;
  QMessageBox box(QMessageBox::Question, "MoxPad", DialogText(argc, argv),
                  QMessageBox::Yes | QMessageBox::No, Main);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  MarkScriptDialog(&box);
  return box.exec() == QMessageBox::Yes ? MoxValue::FromInteger(1) : nullptr;
}

// message TEXT...: a plain message with one OK button, centred on the screen.
MOX_IDE_NATIVE(MoxIdeMessage) {
  (void)runtime;
  QMessageBox box(QMessageBox::NoIcon, "MoxPad", DialogText(argc, argv), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  MarkScriptDialog(&box);
  box.adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen())
    box.move(screen->availableGeometry().center() - box.rect().center());
  box.exec();
  return nullptr;
}

// on EVENT CODE: installs the code that an event runs; an empty code removes it.
MOX_IDE_NATIVE(MoxIdeOn) {
  if (argc < 2)
    return MoxIdeMissing(runtime,
                         "on, use like on <event> <code> where <event> is one of key, char, "
                         "down, up, motion, size or timer");
  struct Entry {
    const char* name;
    std::string* code;
  };
  const Entry entries[] = {{"key", &KeyHandlerCode},       {"char", &CharHandlerCode},
                           {"down", &DownHandlerCode},     {"up", &UpHandlerCode},
                           {"motion", &MotionHandlerCode}, {"size", &SizeHandlerCode},
                           {"timer", &TimerHandlerCode}};
  std::string_view event = MoxValue::TextView(argv[0]);
  for (const Entry& entry : entries) {
    if (event != entry.name) continue;
    SetHandlerCode(entry.code, argv[1]);
    return nullptr;
  }
  MoxRuntime::RaiseError(runtime, "Unknown event type");
  return nullptr;
}

// timer | timer enable | timer disable | timer MILLISECONDS: the main window's timer.
MOX_IDE_NATIVE(MoxIdeTimer) {
  (void)runtime;
  if (!Main) return nullptr;
  QTimer& timer = Main->Generic;
  if (argc == 0) return MoxValue::FromInteger(timer.isActive() ? timer.interval() : 0);
  std::string_view word = MoxValue::TextView(argv[0]);
  if (word == "enable") {
    timer.start();
  } else if (word == "disable") {
    timer.stop();
  } else if (int32_t interval = MoxIdeInt32(argv[0]); interval > 0) {
    timer.start(interval);
  } else {
    timer.stop();  // the interval stays for a later "timer enable"
  }
  return nullptr;
}
