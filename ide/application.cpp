#include "application.h"

#include <QMessageBox>
#include <exception>

MoxPadApplication::MoxPadApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // The name serves as the display name too; setting one would have X11 captions end in
  // " — MoxPad" besides their own text.
  setApplicationName("MoxPad");
}

bool MoxPadApplication::notify(QObject* receiver, QEvent* event) {
  // Qt does not carry exceptions through its event loop: catch them where events are
  // delivered.
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    MoxShowException(error.what());
  } catch (...) {
    MoxShowException("unknown exception");
  }
  return false;
}

void MoxShowException(const char* what) {
  QMessageBox box(QMessageBox::Critical, "MoxPad", QString::fromLocal8Bit(what), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}
