// The main window: the multiple-document frame with the menu, the toolbar, the timer and
// the idle work; it owns MoxPad's scripting state.
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QMdiArea>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <string>
#include <vector>

class TCodeEditor;
class TChildForm;

class TMain : public QMainWindow {
  Q_OBJECT
 public:
  // The program's arguments, as the platform hands them over (already split).
  explicit TMain(std::vector<std::string> arguments = {});
  ~TMain() override;

  QMdiArea* mdiArea;
  QWidget* plToolbar;
  QAction *mFileNew, *mFileOpen, *mFileSave, *mFileSaveAs, *mFileExit;
  QAction *mCodeRun, *mCodeStopTimer, *mViewConsole, *mViewGraphics;
  QAction *mHelpDocumentations, *mHelpAbout;
  QMenu* mCode;
  QToolButton *sbNew, *sbOpen, *sbSave, *sbRun, *sbViewConsole, *sbViewGraphics, *sbDocumentation;
  QTimer Generic;
  bool FirstTimerTick = true;
  bool CanvasResized = false;
  std::vector<std::string> StartupCommandLine;

  // Adds a child window to the frame and shows it.
  void AddChild(TChildForm* child);
  // The code editor that is the frame's current child, or null.
  TCodeEditor* ActiveEditor() const;
  void ProcessCommandLine();

 public slots:
  void AppIdle();
  void GenericTimer();
  void mFileNewClick();
  void mFileOpenClick();
  void mFileSaveClick();
  void mFileSaveAsClick();
  void mFileExitClick();
  void mCodeClick();
  void mCodeRunClick();
  void mCodeStopTimerClick();
  void mViewConsoleClick();
  void mViewGraphicsClick();
  void mHelpDocumentationsClick();
  void mHelpAboutClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();
  void BuildToolbar();
  void WatchForIdle();
  QObject* idleWatch_ = nullptr;  // owned; goes first when the window is destroyed
  bool idleQueued_ = false;
  bool busySinceIdle_ = true;
  QString lastDialogPath_;

  friend class IdleWatch;
};

// A message box with plain text; returns the button pressed.
int MoxMessageBox(QWidget* parent, const QString& text, const QString& caption,
                  QMessageBox::Icon icon, QMessageBox::StandardButtons buttons);
