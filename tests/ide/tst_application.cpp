// An exception that escapes an event handler shows the standard error report (a message
// box with the error icon and the title "MoxPad") instead of ending MoxPad silently.
#include <QTimer>
#include <QtTest>
#include <stdexcept>

#include "application.h"
#include "moxpad_fixture.h"

namespace {

class Throwing : public QObject {
 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw std::runtime_error("handler failed <b>here</b>");
    return QObject::event(event);
  }
};

}  // namespace

int main(int argc, char** argv) {
  MoxPadApplication application(argc, argv);
  DialogAnswer answer;
  AnswerDialogs(&answer, QMessageBox::Ok);
  Throwing throwing;
  QCoreApplication::postEvent(&throwing, new QEvent(QEvent::User));
  QTimer::singleShot(3000, &application, &QCoreApplication::quit);
  QTimer::singleShot(0, [&] {
    QTRY_COMPARE_WITH_TIMEOUT(answer.seen, 1, 2000);
    application.quit();
  });
  application.exec();
  bool ok = answer.seen == 1 && answer.caption == "MoxPad" &&
            answer.icon == QMessageBox::Critical && answer.text == "handler failed <b>here</b>";
  std::fprintf(stderr, "%s: seen %d, caption '%s', text '%s'\n", ok ? "PASS" : "FAIL", answer.seen,
               qPrintable(answer.caption), qPrintable(answer.text));
  return ok ? 0 : 1;
}
