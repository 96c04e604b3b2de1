// MoxPad's application object: an exception that escapes an event handler shows the
// standard error report instead of ending the program silently.
#pragma once

#include <QApplication>

class MoxPadApplication : public QApplication {
 public:
  MoxPadApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// The standard error report: a message box with the error icon and the title "MoxPad".
void MoxShowException(const char* what);
