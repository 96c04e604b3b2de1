// The main window: the multiple-document frame with the menu, the toolbar, the timer and
// the idle work; it owns MoxPad's scripting state.
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QMdiArea>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "mox.h"

class QMdiSubWindow;
class QPlainTextEdit;
class TCodeEditor;
class TChildForm;
class TStopKeyWatch;

// What the Edit menu can do with a child window of the frame.
struct TEditState {
  bool undo = false, redo = false, cut = false, copy = false, paste = false, selectAll = false;
  bool find = false, replace = false, goToLine = false;
};

class TMain : public QMainWindow {
  Q_OBJECT
 public:
  // The program's arguments, as the platform hands them over (already split).
  explicit TMain(std::vector<std::string> arguments = {});
  ~TMain() override;

  QMdiArea* mdiArea;
  QWidget* plToolbar;
  QAction *mFileNew, *mFileOpen, *mFileSave, *mFileSaveAs, *mFileSaveCanvasAs, *mFileExit;
  QAction *mCodeRun, *mCodeStop, *mCodeStopTimer, *mViewConsole, *mViewGraphics, *mViewClearConsole;
  QAction* mViewVariables;
  QAction *mCodeDebug, *mCodeToggleBreakpoint, *mCodeContinue, *mCodeStepOver, *mCodeStepInto,
      *mCodeStepOut;
  QAction *mHelpDocumentations, *mHelpAbout;
  QAction *mEditUndo, *mEditRedo, *mEditCut, *mEditCopy, *mEditPaste, *mEditSelectAll;
  QAction *mEditFind, *mEditFindNext, *mEditFindPrevious, *mEditReplace, *mEditGoToLine;
  QMenu *mFile, *mEdit, *mCode, *mHelpExamples;
  QToolButton *sbNew, *sbOpen, *sbSave, *sbRun, *sbViewConsole, *sbViewGraphics, *sbDocumentation,
      *sbStop;
  QTimer Generic;
  bool FirstTimerTick = true;
  bool CanvasResized = false;
  std::vector<std::string> StartupCommandLine;

  // Adds a child window to the frame with the icon of its kind and shows it where the frame
  // places it, its left and top edges inside the client area.
  void AddChild(TChildForm* child);
  // The code editor that is the frame's current child, or null.
  TCodeEditor* ActiveEditor() const;
  // Brings the editor to the front (shown, with the keyboard's focus in its text).
  void ShowEditor(TCodeEditor* editor);
  // Brings the editor to the front with its error mark and the caret at the line.
  void ShowEditorLine(TCodeEditor* editor, int line);
  // Brings the editor a debug run paused in to the front, and offers the Code menu's ways
  // on from there.
  void ShowPaused(TCodeEditor* editor);
  // Runs the editor's text (`text`, as Text() gives it) as mCodeRun does, with Stop enabled
  // and the error line shown; with an origin, as a text of that origin (a debug run).
  void RunEditor(TCodeEditor* editor, const std::string& text, MoxOrigin origin = {});
  // Before a run the user started (an editor's, a console command): Stop is there to be
  // used while it lasts, and shows so at once, as the script may keep the loop from painting
  // until it ends; AppIdle greys it again afterwards.
  void EnableStop();
  void ProcessCommandLine();

 public slots:
  void AppIdle();
  void GenericTimer();
  void mFileNewClick();
  void mFileOpenClick();
  void mFileSaveClick();
  void mFileSaveAsClick();
  void mFileSaveCanvasAsClick();
  void mFileExitClick();
  void mFileClick();
  void mEditClick();
  void mEditUndoClick();
  void mEditRedoClick();
  void mEditCutClick();
  void mEditCopyClick();
  void mEditPasteClick();
  void mEditSelectAllClick();
  void mEditFindClick();
  void mEditFindNextClick();
  void mEditFindPreviousClick();
  void mEditReplaceClick();
  void mEditGoToLineClick();
  void mCodeClick();
  void mCodeRunClick();
  void mCodeStopClick();
  void mCodeStopTimerClick();
  void mCodeDebugClick();
  void mCodeToggleBreakpointClick();
  void mCodeContinueClick();
  void mCodeStepOverClick();
  void mCodeStepIntoClick();
  void mCodeStepOutClick();
  void mViewConsoleClick();
  void mViewGraphicsClick();
  void mViewVariablesClick();
  void mViewClearConsoleClick();
  void mHelpDocumentationsClick();
  // Opens the example as a new, unmodified text: saving it asks for a name.
  void mHelpExampleClick(const QString& path);
  void mHelpAboutClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildMenus();
  // The title-bar picture of the child's kind; other kinds show the console's.
  static QIcon ChildIcon(const TChildForm* child);
  // The word at the caret of the code editor or console in front (see MoxWordAt).
  QString WordAtCaret() const;
  void BuildToolbar();
  void WatchForIdle();
  void UpdateEditItems();
  void UpdateCanvasItems();
  // The Code menu's debugging items, enabled while they can act.
  void UpdateDebugItems();
  // The current child's text when the Edit menu's item can act on it now, else null.
  QPlainTextEdit* EditTargetFor(bool TEditState::*item) const;
  void FindAgain(bool backwards);
  // Kept by the clipboard's signal: asking the clipboard may be slow.
  bool clipboardHasText_ = false;
  QObject* idleWatch_ = nullptr;             // owned; goes first when the window is destroyed
  std::unique_ptr<TStopKeyWatch> stopKeys_;  // null where there is no such watch
  bool idleQueued_ = false;
  bool busySinceIdle_ = true;
  QString lastDialogPath_;
  QString lastCanvasPath_;

  friend class IdleWatch;
};

// The text the Edit menu acts on in the child: a code editor's, the console's or the shown
// documentation page; null for other windows and for none.
QPlainTextEdit* EditTarget(QMdiSubWindow* child);
TEditState EditStateOf(QMdiSubWindow* child, bool clipboardHasText);

// The examples built into the program, by name: paths of Qt resources.
QStringList MoxExamplePaths();

// A message box with plain text; returns the button pressed.
int MoxMessageBox(QWidget* parent, const QString& text, const QString& caption,
                  QMessageBox::Icon icon, QMessageBox::StandardButtons buttons);
