// The base of MoxPad's child windows: the main window asks each one whether it may close
// before it closes anything.
#pragma once

#include <QMdiSubWindow>

class TChildForm : public QMdiSubWindow {
  Q_OBJECT
 public:
  explicit TChildForm(QWidget* parent = nullptr) : QMdiSubWindow(parent) {}
  // The close query: true when the window may close now. Asks the user if it must.
  virtual bool FormCloseQuery() { return true; }
};
