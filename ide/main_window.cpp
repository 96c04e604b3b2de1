#include "main_window.h"

#include <QAbstractEventDispatcher>
#include <QActionEvent>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QTextBlock>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "bytes.h"
#include "canvas_file.h"
#include "code_editor.h"
#include "command_line.h"
#include "console_form.h"
#include "debugger.h"
#include "doc_form.h"
#include "find_bar.h"
#include "graphics_form.h"
#include "ide_functions.h"
#include "scripting.h"
#include "stop_key.h"
#include "toolbar_icons.h"
#include "variables_form.h"

namespace {

const QEvent::Type kIdleEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const char kFilter[] = "MOX Source Code (*.mox);;All Files (*)";

bool ClipboardHasText() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasText();
}

// A toolbar button with a hint of its own. A button takes its tooltip from its action each
// time the action changes (enabled, text), which would show the menu's caption instead.
class TSpeedButton : public QToolButton {
 public:
  // The button performs the action: disabled with it, greyed with it.
  TSpeedButton(QAction* action, const QString& hint, QWidget* parent)
      : QToolButton(parent), hint_(hint) {
    setDefaultAction(action);
    setToolTip(hint_);
  }

 protected:
  void actionEvent(QActionEvent* event) override {
    QToolButton::actionEvent(event);
    if (toolTip() != hint_) setToolTip(hint_);
  }

 private:
  QString hint_;
};

// The frame's client area. Its own placement may put a child that is larger than the area
// beyond the left or top edge, out of reach: a new child is moved inside, or to the top-left
// corner where it does not fit, and scroll bars reach whatever lies beyond.
class TClientArea : public QMdiArea {
 public:
  TClientArea() {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }

  // A child added while the area is hidden is placed when the area shows, else at once.
  void KeepNewChildInside(QMdiSubWindow* child) {
    if (isVisible())
      KeepInside(child);
    else
      unplaced_.append(child);
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QMdiArea::showEvent(event);
    for (const QPointer<QMdiSubWindow>& child : std::exchange(unplaced_, {}))
      if (child) KeepInside(child);
  }

 private:
  void KeepInside(QMdiSubWindow* child) {
    // A maximised or minimised child keeps its place: the area arranges those itself.
    if (child->isMaximized() || child->isMinimized()) return;
    const QSize room = viewport()->size();
    const QRect frame = child->geometry();
    QPoint at;  // the top-left corner for one that does not fit: it shows most of it
    if (frame.width() <= room.width() && frame.height() <= room.height())
      at = QPoint(std::clamp(frame.x(), 0, room.width() - frame.width()),
                  std::clamp(frame.y(), 0, room.height() - frame.height()));
    if (at != frame.topLeft()) child->move(at);
  }

  QList<QPointer<QMdiSubWindow>> unplaced_;
};

}  // namespace

// Qt has no idle callback: this watches the main loop. When it is about to wait for
// events after a burst of them, one idle call is posted; it runs AppIdle. Nested loops
// (dialogs, menus) and running scripts ("process") never get one.
class IdleWatch : public QObject {
 public:
  explicit IdleWatch(TMain* main) : QObject(main), main_(main) {
    qApp->installEventFilter(this);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &IdleWatch::AboutToBlock);
  }

 protected:
  bool eventFilter(QObject* object, QEvent*) override {
    if (object != this) main_->busySinceIdle_ = true;
    return false;
  }
  bool event(QEvent* event) override {
    if (event->type() != kIdleEvent) return QObject::event(event);
    main_->idleQueued_ = false;
    main_->AppIdle();
    return true;
  }

 private:
  void AboutToBlock() {
    if (main_->idleQueued_ || !main_->busySinceIdle_ || ScriptDepth > 0) return;
    if (QThread::currentThread()->loopLevel() != 1) return;  // a nested loop
    main_->busySinceIdle_ = false;
    main_->idleQueued_ = true;
    QCoreApplication::postEvent(this, new QEvent(kIdleEvent));
  }
  TMain* main_;
};

int MoxMessageBox(QWidget* parent, const QString& text, const QString& caption,
                  QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, caption, text, buttons, parent);
  box.setTextFormat(Qt::PlainText);
  return box.exec();
}

TMain::TMain(std::vector<std::string> arguments)
    : mdiArea(new TClientArea), plToolbar(new QWidget), StartupCommandLine(std::move(arguments)) {
  setObjectName("Main");
  setWindowTitle("MoxPad");
  resize(638, 440);
  mdiArea->setObjectName("ClientArea");
  mdiArea->setBackground(palette().brush(QPalette::Dark));
  mdiArea->setFrameShape(QFrame::Panel);
  mdiArea->setFrameShadow(QFrame::Sunken);
  auto* client = new QWidget;
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(plToolbar);
  layout->addWidget(mdiArea);
  setCentralWidget(client);
  BuildMenus();
  BuildToolbar();

  // FormCreate
  InitScripting();
  connect(new TDebugger(this), &TDebugger::resumed, this, &TMain::UpdateDebugItems);
  idleWatch_ = new IdleWatch(this);
  Generic.setInterval(1);
  connect(&Generic, &QTimer::timeout, this, &TMain::GenericTimer);
  Generic.start();
  stopKeys_ = TStopKeyWatch::Start(RequestStop);
  if (stopKeys_) stopKeys_->WatchButton(sbStop);
  clipboardHasText_ = ClipboardHasText();
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
          [this] { clipboardHasText_ = ClipboardHasText(); });
}

TMain::~TMain() {
  // The Stop key's thread asks MainRuntime to stop: it ends before the runtime does.
  stopKeys_.reset();
  // The idle watch looks at this window: it must not outlive any part of it.
  delete idleWatch_;
  // FormDestroy: the children went first, so no script runs any more.
  delete Debugger;
  DoneScripting();
}

void TMain::BuildMenus() {
  auto add = [this](QMenu* menu, const char* name, const char* caption, auto handler,
                    QKeySequence shortcut = {}) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, handler);
    return action;
  };
  QMenu* file = mFile = menuBar()->addMenu("&File");
  file->setObjectName("mFile");
  connect(file, &QMenu::aboutToShow, this, &TMain::mFileClick);
  mFileNew = add(file, "mFileNew", "&New", &TMain::mFileNewClick, QKeySequence("Ctrl+N"));
  mFileOpen = add(file, "mFileOpen", "&Open...", &TMain::mFileOpenClick, QKeySequence("Ctrl+O"));
  mFileSave = add(file, "mFileSave", "&Save", &TMain::mFileSaveClick, QKeySequence("Ctrl+S"));
  mFileSaveAs = add(file, "mFileSaveAs", "Save &As...", &TMain::mFileSaveAsClick);
  mFileSaveCanvasAs =
      add(file, "mFileSaveCanvasAs", "Save &Canvas As...", &TMain::mFileSaveCanvasAsClick);
  file->addSeparator();
  mFileExit = add(file, "mFileExit", "E&xit", &TMain::mFileExitClick);
  // Qt's standard keys, except where they would take MoxPad's own: Find Next and Previous
  // are Ctrl+G and Ctrl+Shift+G, as F3 shows the graphics window.
  mEdit = menuBar()->addMenu("&Edit");
  mEdit->setObjectName("mEdit");
  connect(mEdit, &QMenu::aboutToShow, this, &TMain::mEditClick);
  mEditUndo = add(mEdit, "mEditUndo", "&Undo", &TMain::mEditUndoClick, QKeySequence("Ctrl+Z"));
  mEditRedo = add(mEdit, "mEditRedo", "&Redo", &TMain::mEditRedoClick);
  mEditRedo->setShortcuts({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")});
  mEdit->addSeparator();
  mEditCut = add(mEdit, "mEditCut", "Cu&t", &TMain::mEditCutClick, QKeySequence("Ctrl+X"));
  mEditCopy = add(mEdit, "mEditCopy", "&Copy", &TMain::mEditCopyClick, QKeySequence("Ctrl+C"));
  mEditPaste = add(mEdit, "mEditPaste", "&Paste", &TMain::mEditPasteClick, QKeySequence("Ctrl+V"));
  mEditSelectAll = add(mEdit, "mEditSelectAll", "Select &All", &TMain::mEditSelectAllClick,
                       QKeySequence("Ctrl+A"));
  mEdit->addSeparator();
  mEditFind = add(mEdit, "mEditFind", "&Find...", &TMain::mEditFindClick, QKeySequence("Ctrl+F"));
  mEditFindNext =
      add(mEdit, "mEditFindNext", "Find &Next", &TMain::mEditFindNextClick, QKeySequence("Ctrl+G"));
  mEditFindPrevious = add(mEdit, "mEditFindPrevious", "Find &Previous",
                          &TMain::mEditFindPreviousClick, QKeySequence("Ctrl+Shift+G"));
  mEditReplace =
      add(mEdit, "mEditReplace", "R&eplace...", &TMain::mEditReplaceClick, QKeySequence("Ctrl+H"));
  mEdit->addSeparator();
  mEditGoToLine = add(mEdit, "mEditGoToLine", "&Go to Line...", &TMain::mEditGoToLineClick,
                      QKeySequence("Ctrl+L"));
  mCode = menuBar()->addMenu("&Code");
  mCode->setObjectName("mCode");
  connect(mCode, &QMenu::aboutToShow, this, &TMain::mCodeClick);
  mCodeRun = add(mCode, "mCodeRun", "&Run", &TMain::mCodeRunClick, QKeySequence("F5"));
  // Ctrl+Break: X11 reads Ctrl with the Pause key as Break, which Qt calls Pause as well.
  mCodeStop = add(mCode, "mCodeStop", "&Stop", &TMain::mCodeStopClick,
                  QKeySequence(Qt::CTRL | Qt::Key_Pause));
  // In every MoxPad window, dialogs included.
  mCodeStop->setShortcutContext(Qt::ApplicationShortcut);
  mCode->addSeparator();
  mCodeDebug = add(mCode, "mCodeDebug", "&Debug", &TMain::mCodeDebugClick, QKeySequence("Ctrl+F5"));
  mCodeToggleBreakpoint = add(mCode, "mCodeToggleBreakpoint", "Toggle &Breakpoint",
                              &TMain::mCodeToggleBreakpointClick, QKeySequence("F9"));
  mCodeContinue =
      add(mCode, "mCodeContinue", "&Continue", &TMain::mCodeContinueClick, QKeySequence("F8"));
  mCodeStepOver =
      add(mCode, "mCodeStepOver", "Step &Over", &TMain::mCodeStepOverClick, QKeySequence("F10"));
  mCodeStepInto =
      add(mCode, "mCodeStepInto", "Step &Into", &TMain::mCodeStepIntoClick, QKeySequence("F11"));
  mCodeStepOut = add(mCode, "mCodeStepOut", "Step O&ut", &TMain::mCodeStepOutClick,
                     QKeySequence("Shift+F11"));
  // While a run is paused they act from any MoxPad window; at other times they are off,
  // so that their keys reach a script's key handler.
  for (QAction* action : {mCodeContinue, mCodeStepOver, mCodeStepInto, mCodeStepOut})
    action->setShortcutContext(Qt::ApplicationShortcut);
  mCode->addSeparator();
  mCodeStopTimer = add(mCode, "mCodeStopTimer", "Stop &Timer", &TMain::mCodeStopTimerClick);
  QMenu* view = menuBar()->addMenu("&View");
  view->setObjectName("mView");
  mViewConsole =
      add(view, "mViewConsole", "&Console", &TMain::mViewConsoleClick, QKeySequence("F2"));
  mViewGraphics =
      add(view, "mViewGraphics", "&Graphics", &TMain::mViewGraphicsClick, QKeySequence("F3"));
  mViewVariables = add(view, "mViewVariables", "&Variables", &TMain::mViewVariablesClick,
                       QKeySequence("Ctrl+Shift+V"));
  // Ctrl+L is Go to Line.
  mViewClearConsole = add(view, "mViewClearConsole", "Clear Co&nsole",
                          &TMain::mViewClearConsoleClick, QKeySequence("Ctrl+Shift+L"));
  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("mHelp");
  mHelpDocumentations = add(help, "mHelpDocumentations", "&Documentation",
                            &TMain::mHelpDocumentationsClick, QKeySequence("F1"));
  mHelpExamples = help->addMenu("&Examples");
  mHelpExamples->setObjectName("mHelpExamples");
  for (const QString& path : MoxExamplePaths()) {
    QString caption = QFileInfo(path).completeBaseName().replace('&', "&&");
    connect(mHelpExamples->addAction(caption), &QAction::triggered, this,
            [this, path] { mHelpExampleClick(path); });
  }
  help->addSeparator();
  mHelpAbout = add(help, "mHelpAbout", "&About...", &TMain::mHelpAboutClick);
  for (QAction* action : {mFileSave, mFileSaveAs, mFileSaveCanvasAs, mCodeRun, mCodeStop,
                          mCodeDebug, mCodeToggleBreakpoint, mCodeContinue, mCodeStepOver,
                          mCodeStepInto, mCodeStepOut})
    action->setEnabled(false);
  UpdateEditItems();
}

void TMain::BuildToolbar() {
  plToolbar->setObjectName("plToolbar");
  plToolbar->setFixedHeight(25);
  struct Button {
    QToolButton** button;
    const char* name;
    int left;
    const char* hint;
    QAction* action;
    MoxToolbarPicture picture;
  };
  const Button buttons[] = {
      {&sbNew, "sbNew", 0, "New File", mFileNew, MoxToolbarPicture::New},
      {&sbOpen, "sbOpen", 24, "Open File", mFileOpen, MoxToolbarPicture::Open},
      {&sbSave, "sbSave", 48, "Save File", mFileSave, MoxToolbarPicture::Save},
      {&sbRun, "sbRun", 80, "Run Code", mCodeRun, MoxToolbarPicture::Run},
      {&sbViewConsole, "sbViewConsole", 112, "View Console", mViewConsole,
       MoxToolbarPicture::Console},
      {&sbViewGraphics, "sbViewGraphics", 136, "View Graphics", mViewGraphics,
       MoxToolbarPicture::Graphics},
      {&sbDocumentation, "sbDocumentation", 168, "Documentation", mHelpDocumentations,
       MoxToolbarPicture::Documentation},
      {&sbStop, "sbStop", 200, "Stop", mCodeStop, MoxToolbarPicture::Stop},
  };
  for (const Button& b : buttons) {
    b.action->setIcon(MoxToolbarIcon(b.picture));
    auto* button = new TSpeedButton(b.action, b.hint, plToolbar);
    button->setObjectName(b.name);
    button->setAutoRaise(true);
    button->setIconSize(QSize(20, 20));
    button->setGeometry(b.left, 0, 24, 24);
    *b.button = button;
  }
}

void TMain::AddChild(TChildForm* child) {
  child->setWindowIcon(ChildIcon(child));
  mdiArea->addSubWindow(child);
  // Before it shows: a child shown beside a maximised one is maximised too, and must come
  // back inside the area when it is restored.
  static_cast<TClientArea*>(mdiArea)->KeepNewChildInside(child);
  child->show();
}

QIcon TMain::ChildIcon(const TChildForm* child) {
  if (qobject_cast<const TCodeEditor*>(child)) return MoxWindowIcon(MoxWindowPicture::Editor);
  if (qobject_cast<const TDocForm*>(child)) return MoxWindowIcon(MoxWindowPicture::Documentation);
  if (qobject_cast<const TGraphicsForm*>(child)) return MoxWindowIcon(MoxWindowPicture::Graphics);
  if (qobject_cast<const TVariablesForm*>(child)) return MoxWindowIcon(MoxWindowPicture::Variables);
  return MoxApplicationIcon();
}

TCodeEditor* TMain::ActiveEditor() const {
  // The current sub-window, not the active one: that is null while MoxPad is inactive.
  return qobject_cast<TCodeEditor*>(mdiArea->currentSubWindow());
}

void TMain::ShowEditor(TCodeEditor* editor) {
  if (editor->isMinimized()) editor->showNormal();
  mdiArea->setActiveSubWindow(editor);
  editor->mCode->setFocus();
}

void TMain::ShowEditorLine(TCodeEditor* editor, int line) {
  ShowEditor(editor);
  editor->ShowErrorLine(line);
}

void TMain::RunEditor(TCodeEditor* editor, const std::string& text, MoxOrigin origin) {
  editor->ClearErrorLine();
  EnableStop();
  RunScriptText(text, false, editor, origin);
}

void TMain::ShowPaused(TCodeEditor* editor) {
  ShowEditor(editor);
  UpdateDebugItems();
  // The items change while no idle time comes between: the toolbar and menu show them now.
  MoxShowNow(sbStop);
}

void TMain::UpdateDebugItems() {
  const bool paused = Debugger && Debugger->Paused();
  const bool editor = ActiveEditor() != nullptr;
  auto enable = [](QAction* action, bool enabled) {
    if (action->isEnabled() != enabled) action->setEnabled(enabled);
  };
  for (QAction* action : {mCodeContinue, mCodeStepOver, mCodeStepInto, mCodeStepOut})
    enable(action, paused);
  enable(mCodeToggleBreakpoint, editor);
  enable(mCodeDebug, editor && !paused);
  enable(mCodeRun, editor && !paused);
  if (paused) enable(mCodeStop, true);
}

void TMain::EnableStop() {
  mCodeStop->setEnabled(true);
  MoxShowNow(sbStop);
}

void TMain::AppIdle() {
  QMdiSubWindow* current = mdiArea->currentSubWindow();
  bool edge = !current || !current->isMaximized();
  QFrame::Shape shape = edge ? QFrame::Panel : QFrame::NoFrame;
  if (mdiArea->frameShape() != shape) mdiArea->setFrameShape(shape);
  bool editor = ActiveEditor() != nullptr;
  for (QAction* action : {mFileSave, mFileSaveAs})
    if (action->isEnabled() != editor) action->setEnabled(editor);
  // Idle: no script runs, unless one is paused. Stop stays enabled until here, so that a
  // Stop key that waited behind a busy script is taken by the command, not handed to a
  // script's key handler.
  if (mCodeStop->isEnabled() && !(Debugger && Debugger->Paused())) mCodeStop->setEnabled(false);
  UpdateDebugItems();
  UpdateEditItems();
  UpdateCanvasItems();
  // Handlers, the timer's script and the console change variables between idle times.
  auto* variables = qobject_cast<TVariablesForm*>(VariablesForm);
  if (variables && variables->isVisible()) variables->Refresh();
  if (CanvasResized) {
    // The pending events include the graphics window's repaint, which resizes the canvas.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    CanvasResized = false;
    RunHandler(SizeHandlerCode);
  }
}

void TMain::GenericTimer() {
  if (FirstTimerTick) {
    FirstTimerTick = false;
    Generic.stop();
    Generic.setInterval(50);
    ProcessCommandLine();
    return;
  }
  RunHandler(TimerHandlerCode);
}

void TMain::ProcessCommandLine() {
  bool run = false;
  for (const std::string& argument : StartupCommandLine) {
    if (IsRunSwitch(argument)) {
      run = true;
      continue;
    }
    auto* editor = new TCodeEditor;
    AddChild(editor);
    if (!LoadFile(editor, QString::fromLocal8Bit(argument.c_str()))) {
      delete editor;
      MoxMessageBox(this, "Failed to open the file " + MoxBytesToText(argument), "Error",
                    QMessageBox::Critical, QMessageBox::Ok);
      run = false;
    } else if (run) {
      RunEditor(editor, editor->Text());
    }
  }
}

void TMain::mFileNewClick() {
  AddChild(new TCodeEditor);
}

void TMain::mFileOpenClick() {
  QFileDialog dialog(this, "Open", lastDialogPath_, kFilter);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix("mox");
  dialog.setOption(QFileDialog::ReadOnly, false);
  if (!dialog.exec() || dialog.selectedFiles().isEmpty()) return;
  QString path = dialog.selectedFiles().first();
  lastDialogPath_ = path;
  auto* editor = new TCodeEditor;
  AddChild(editor);
  if (!LoadFile(editor, path)) {
    delete editor;
    MoxMessageBox(this, "Failed to open the file", "Error", QMessageBox::Critical, QMessageBox::Ok);
  }
}

void TMain::mFileSaveClick() {
  TCodeEditor* editor = ActiveEditor();
  if (!editor) return;
  if (editor->FileName.isEmpty()) {
    mFileSaveAs->trigger();
    return;
  }
  if (!SaveFile(editor, editor->FileName))
    MoxMessageBox(this, "Failed to save the file", "Error", QMessageBox::Critical, QMessageBox::Ok);
}

void TMain::mFileSaveAsClick() {
  TCodeEditor* editor = ActiveEditor();
  if (!editor) return;
  QFileDialog dialog(this, "Save As", editor->FileName, kFilter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix("mox");
  if (!dialog.exec() || dialog.selectedFiles().isEmpty()) return;
  if (!SaveFile(editor, dialog.selectedFiles().first()))
    MoxMessageBox(this, "Failed to save the file", "Error", QMessageBox::Critical, QMessageBox::Ok);
}

void TMain::mFileSaveCanvasAsClick() {
  if (!CanvasBitmap || CanvasBitmap->isNull()) return;
  // The timer's script may go on drawing while the dialog is open: what is saved is the
  // picture the command was chosen on.
  const QImage picture = CanvasBitmap->copy();
  const QStringList filters = CanvasFileFilters();
  QFileDialog dialog(this, "Save Canvas As", lastCanvasPath_, filters.join(";;"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.selectNameFilter(filters.first());
  dialog.setDefaultSuffix("png");
  // A name typed without an extension gets the chosen filter's.
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
    dialog.setDefaultSuffix(CanvasFilterSuffix(filter));
  });
  if (!dialog.exec() || dialog.selectedFiles().isEmpty()) return;
  QString path = dialog.selectedFiles().first();
  lastCanvasPath_ = path;
  if (!SaveCanvas(picture, path, CanvasFileFormat(path, dialog.selectedNameFilter())))
    MoxMessageBox(this, "Failed to save the file", "Error", QMessageBox::Critical, QMessageBox::Ok);
}

void TMain::mFileExitClick() {
  close();
}

void TMain::mFileClick() {
  UpdateCanvasItems();
}

void TMain::UpdateCanvasItems() {
  bool canvas = CanvasBitmap && !CanvasBitmap->isNull();
  if (mFileSaveCanvasAs->isEnabled() != canvas) mFileSaveCanvasAs->setEnabled(canvas);
}

QPlainTextEdit* EditTarget(QMdiSubWindow* child) {
  if (auto* editor = qobject_cast<TCodeEditor*>(child)) return editor->mCode;
  if (auto* console = qobject_cast<TConsoleForm*>(child)) return console->mCode;
  if (auto* doc = qobject_cast<TDocForm*>(child))
    return qobject_cast<QPlainTextEdit*>(doc->Notebook1->currentWidget());
  return nullptr;
}

TEditState EditStateOf(QMdiSubWindow* child, bool clipboardHasText) {
  TEditState state;
  QPlainTextEdit* text = EditTarget(child);
  if (!text) return state;
  bool editable = !text->isReadOnly();
  bool selection = text->textCursor().hasSelection();
  // The console keeps no undo steps: its output must never be undone.
  bool undoable = editable && text->isUndoRedoEnabled();
  state.undo = undoable && text->document()->isUndoAvailable();
  state.redo = undoable && text->document()->isRedoAvailable();
  state.cut = editable && selection;
  state.copy = selection;
  state.paste = editable && clipboardHasText;
  state.selectAll = state.find = true;
  state.replace = state.goToLine = qobject_cast<TCodeEditor*>(child) != nullptr;
  return state;
}

void TMain::UpdateEditItems() {
  TEditState state = EditStateOf(mdiArea->currentSubWindow(), clipboardHasText_);
  const std::pair<QAction*, bool> items[] = {
      {mEditUndo, state.undo},         {mEditRedo, state.redo},
      {mEditCut, state.cut},           {mEditCopy, state.copy},
      {mEditPaste, state.paste},       {mEditSelectAll, state.selectAll},
      {mEditFind, state.find},         {mEditFindNext, state.find},
      {mEditFindPrevious, state.find}, {mEditReplace, state.replace},
      {mEditGoToLine, state.goToLine}};
  for (const auto& [action, enabled] : items)
    if (action->isEnabled() != enabled) action->setEnabled(enabled);
}

QPlainTextEdit* TMain::EditTargetFor(bool TEditState::*item) const {
  QMdiSubWindow* child = mdiArea->currentSubWindow();
  // Only Paste needs the clipboard, which may be slow to answer.
  bool clipboard = item == &TEditState::paste && ClipboardHasText();
  return EditStateOf(child, clipboard).*item ? EditTarget(child) : nullptr;
}

void TMain::mEditClick() {
  clipboardHasText_ = ClipboardHasText();
  UpdateEditItems();
}

void TMain::mEditUndoClick() {
  if (QPlainTextEdit* text = EditTargetFor(&TEditState::undo)) text->undo();
}

void TMain::mEditRedoClick() {
  if (QPlainTextEdit* text = EditTargetFor(&TEditState::redo)) text->redo();
}

void TMain::mEditCutClick() {
  if (QPlainTextEdit* text = EditTargetFor(&TEditState::cut)) text->cut();
}

void TMain::mEditCopyClick() {
  if (QPlainTextEdit* text = EditTargetFor(&TEditState::copy)) text->copy();
}

void TMain::mEditPasteClick() {
  if (QPlainTextEdit* text = EditTargetFor(&TEditState::paste)) text->paste();
}

void TMain::mEditSelectAllClick() {
  if (QPlainTextEdit* text = EditTargetFor(&TEditState::selectAll)) text->selectAll();
}

void TMain::mEditFindClick() {
  if (TCodeEditor* editor = ActiveEditor()) {
    editor->FindBar->OpenFind();
    return;
  }
  QPointer<QPlainTextEdit> text = EditTargetFor(&TEditState::find);
  if (!text) return;
  // The console and the documentation have no find bar: a small dialog asks for the text,
  // searched for without regard to case from the caret on.
  QTextCursor cursor = text->textCursor();
  QString initial = cursor.selectedText();
  if (!cursor.hasSelection() || initial.contains(QChar::ParagraphSeparator))
    initial = LastSearch().text;
  bool ok = false;
  QString wanted = QInputDialog::getText(this, "Find", "Find:", QLineEdit::Normal, initial, &ok);
  if (!ok || wanted.isEmpty() || !text) return;
  LastSearch() = {wanted, {}};
  if (!FindInEdit(text, false)) QApplication::beep();
}

void TMain::FindAgain(bool backwards) {
  if (TCodeEditor* editor = ActiveEditor()) {
    TFindBar* bar = editor->FindBar;
    if (bar->FindEdit->text().isEmpty()) bar->FindEdit->setText(LastSearch().text);
    if (bar->FindEdit->text().isEmpty()) {
      bar->OpenFind();
      return;
    }
    bool found = backwards ? bar->FindPrevious() : bar->FindNext();
    // The bar shows a failure in its field; a hidden one cannot.
    if (!found && bar->isHidden()) QApplication::beep();
    return;
  }
  QPlainTextEdit* text = EditTargetFor(&TEditState::find);
  if (!text) return;
  if (LastSearch().text.isEmpty())
    mEditFindClick();
  else if (!FindInEdit(text, backwards))
    QApplication::beep();
}

void TMain::mEditFindNextClick() {
  FindAgain(false);
}

void TMain::mEditFindPreviousClick() {
  FindAgain(true);
}

void TMain::mEditReplaceClick() {
  if (TCodeEditor* editor = ActiveEditor()) editor->FindBar->OpenReplace();
}

void TMain::mEditGoToLineClick() {
  QPointer<TCodeEditor> editor = ActiveEditor();
  if (!editor) return;
  QPlainTextEdit* text = editor->mCode;
  bool ok = false;
  int line = QInputDialog::getInt(this, "Go to Line", "Line:", text->textCursor().blockNumber() + 1,
                                  1, text->document()->blockCount(), 1, &ok);
  // The timer's script may run while the dialog is open.
  if (!ok || !editor) return;
  GoToLine(text, line);
  text->setFocus();
}

void TMain::mCodeClick() {
  mCodeStopTimer->setEnabled(Generic.isActive());
}

void TMain::mCodeRunClick() {
  TCodeEditor* editor = ActiveEditor();
  if (!editor || (Debugger && Debugger->Paused())) return;
  // A plain run ends debugging, unless it runs inside a debug run (a handler's "process").
  if (Debugger && ScriptDepth == 0) Debugger->StopDebugging();
  RunEditor(editor, editor->Text());
}

void TMain::mCodeStopClick() {
  if (Debugger && Debugger->Paused())
    Debugger->Stop();
  else
    RequestStop();
}

void TMain::mCodeDebugClick() {
  if (TCodeEditor* editor = ActiveEditor(); editor && Debugger) Debugger->Debug(editor);
}

void TMain::mCodeToggleBreakpointClick() {
  if (TCodeEditor* editor = ActiveEditor())
    editor->ToggleBreakpoint(editor->mCode->textCursor().blockNumber());
}

void TMain::mCodeContinueClick() {
  if (Debugger) Debugger->Resume(MoxStep::Continue);
}

void TMain::mCodeStepOverClick() {
  if (Debugger) Debugger->Resume(MoxStep::Over);
}

void TMain::mCodeStepIntoClick() {
  if (Debugger) Debugger->Resume(MoxStep::Into);
}

void TMain::mCodeStepOutClick() {
  if (Debugger) Debugger->Resume(MoxStep::Out);
}

void TMain::mCodeStopTimerClick() {
  Generic.stop();
}

void TMain::mViewConsoleClick() {
  if (!ConsoleForm) return;
  ConsoleForm->showNormal();
  mdiArea->setActiveSubWindow(ConsoleForm);
}

void TMain::mViewGraphicsClick() {
  mdiArea->setActiveSubWindow(ShowGraphicsForm());
}

void TMain::mViewVariablesClick() {
  if (!VariablesForm) {
    auto* form = new TVariablesForm;
    VariablesForm = form;
    AddChild(form);
  }
  if (VariablesForm->isMinimized()) VariablesForm->showNormal();
  mdiArea->setActiveSubWindow(VariablesForm);
}

void TMain::mViewClearConsoleClick() {
  ConsoleClear();
}

QStringList MoxExamplePaths() {
  QStringList paths;
  const QDir folder(":/examples");
  for (const QString& name : folder.entryList({"*.mox"}, QDir::Files, QDir::Name))
    paths << folder.filePath(name);
  return paths;
}

void TMain::mHelpExampleClick(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return;  // built in: it is always there
  QByteArray bytes = file.readAll();
  auto* editor = new TCodeEditor;
  AddChild(editor);
  LoadText(editor, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void TMain::mHelpDocumentationsClick() {
  // The word at the caret of the editor or console in front, read before the
  // documentation window takes the front.
  int page = 0, line = 0;
  const bool entry = MoxFindDocEntry(WordAtCaret(), &page, &line);
  if (!DocForm) {
    auto* form = new TDocForm;
    DocForm = form;
    AddChild(form);
  }
  mdiArea->setActiveSubWindow(DocForm);
  if (entry) static_cast<TDocForm*>(DocForm)->ShowEntry(page, line);
}

QString TMain::WordAtCaret() const {
  QPlainTextEdit* text = nullptr;
  QMdiSubWindow* current = mdiArea->currentSubWindow();
  if (auto* editor = qobject_cast<TCodeEditor*>(current))
    text = editor->mCode;
  else if (current && current == ConsoleForm)
    text = ConsoleForm->mCode;
  if (!text) return QString();
  const QTextCursor caret = text->textCursor();
  return MoxWordAt(caret.block().text(), caret.positionInBlock());
}

void TMain::mHelpAboutClick() {
  MoxMessageBox(this,
                "MoxPad version 1.4 for Qt 6\nBased on MOX pre-release " MOX_VERSION_STRING
                " (the language of the interpreter built in)",
                "About...", QMessageBox::NoIcon, QMessageBox::Ok);
}

void TMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The children of the frame are drawn inside its one X window, which keeps its id.
  if (stopKeys_) stopKeys_->SetWindows({static_cast<uint32_t>(winId())});
}

void TMain::closeEvent(QCloseEvent* event) {
  // A script that lets events through ("process", a dialog) is still on the stack of a
  // child window's handler: stop it first; closing can follow once it has ended.
  if (ScriptDepth > 0) {
    if (Debugger && Debugger->Paused()) Debugger->Stop();
    MoxRuntime::RequestInterrupt(MainRuntime);
    event->ignore();
    return;
  }
  const QList<QMdiSubWindow*> children = mdiArea->subWindowList(QMdiArea::CreationOrder);
  // Every child is asked first, none is closed yet: one refusal keeps everything open.
  for (QMdiSubWindow* child : children) {
    auto* form = qobject_cast<TChildForm*>(child);
    if (form && !form->FormCloseQuery()) {
      event->ignore();
      return;
    }
  }
  for (QMdiSubWindow* child : children) {
    if (child == ConsoleForm) ConsoleForm = nullptr;
    if (child == DocForm) DocForm = nullptr;
    if (child == GraphicsForm) GraphicsForm = nullptr;
    if (child == VariablesForm) VariablesForm = nullptr;
    delete child;
  }
  event->accept();
}
