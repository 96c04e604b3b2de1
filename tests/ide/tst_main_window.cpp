// The main window: menus, toolbar, enabled states, the timer's first tick, the command
// line and the exit sequence.
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScrollBar>
#include <QTemporaryDir>

#include "code_editor.h"
#include "moxpad_fixture.h"

namespace {

// A child window that refuses to close, counting the times it was asked.
class RefusingChild : public TChildForm {
 public:
  bool FormCloseQuery() override {
    ++asked;
    return false;
  }
  // One attempt to close the main window should raise this by exactly one.
  int asked = 0;
};

// What a toolbar button is expected to be: its left edge in pixels within the toolbar, its
// tooltip, and the action it triggers and takes its enabled state from.
struct ToolbarButton {
  QToolButton* button;
  int left;
  QString hint;
  QAction* action;
};

// The buttons are read from Main at the time of the call, so call this only after StartMoxPad.
// Buttons are 24 pixels wide and groups stand 8 apart: Save ends at 48 + 24 = 72 and Run starts at
// 80.
std::vector<ToolbarButton> ToolbarButtons() {
  return {{Main->sbNew, 0, "New File", Main->mFileNew},
          {Main->sbOpen, 24, "Open File", Main->mFileOpen},
          {Main->sbSave, 48, "Save File", Main->mFileSave},
          {Main->sbRun, 80, "Run Code", Main->mCodeRun},
          {Main->sbViewConsole, 112, "View Console", Main->mViewConsole},
          {Main->sbViewGraphics, 136, "View Graphics", Main->mViewGraphics},
          {Main->sbDocumentation, 168, "Documentation", Main->mHelpDocumentations},
          {Main->sbStop, 200, "Stop", Main->mCodeStop}};
}

// The buttons whose tooltip is not their hint, with the tooltip they show instead.
QStringList WrongHints() {
  // Tests compare this list with an empty one rather than checking a bool, so a failure names the
  // button and the tooltip it shows.
  QStringList wrong;
  for (const ToolbarButton& b : ToolbarButtons())
    if (b.button->toolTip() != b.hint) wrong << b.button->objectName() + ": " + b.button->toolTip();
  return wrong;
}

// Where the child lies in the client area's viewport once the area is scrolled as far as
// it goes towards the top-left (`end` false) or the bottom-right.
QRect ScrolledTo(QMdiSubWindow* child, bool end) {
  QMdiArea* area = Main->mdiArea;
  for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
    bar->setValue(end ? bar->maximum() : bar->minimum());
  // Lets pending events run, so that the geometry read next is that of the scrolled state.
  QCoreApplication::processEvents();
  // A subwindow's geometry is relative to the viewport, so scrolling shows up in it as a change of
  // position.
  return child->geometry();
}

}  // namespace

// There is no init slot: the tests start MoxPad themselves, because some must write script files
// first and pass their paths as the command line.
class TestMainWindow : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test calls this after a failed test too, where a failed check has returned early, so the
  // next test gets a fresh start. It also follows tests that have already closed the main window.
  void cleanup() { StopMoxPad(); }

  void menusAndShortcuts() {
    StartMoxPad();
    QCOMPARE(Main->windowTitle(), QString("MoxPad"));
    QStringList menus;
    for (QAction* action : Main->menuBar()->actions()) menus << action->text();
    QCOMPARE(menus, QStringList({"&File", "&Edit", "&Code", "&View", "&Help"}));
    const std::pair<QAction*, QString> items[] = {{Main->mFileNew, "&New"},
                                                  {Main->mFileOpen, "&Open..."},
                                                  {Main->mFileSave, "&Save"},
                                                  {Main->mFileSaveAs, "Save &As..."},
                                                  {Main->mFileExit, "E&xit"},
                                                  {Main->mCodeRun, "&Run"},
                                                  {Main->mCodeStop, "&Stop"},
                                                  {Main->mCodeStopTimer, "Stop &Timer"},
                                                  {Main->mViewConsole, "&Console"},
                                                  {Main->mViewGraphics, "&Graphics"},
                                                  {Main->mHelpDocumentations, "&Documentation"},
                                                  {Main->mHelpAbout, "&About..."}};
    for (const auto& [action, caption] : items) QCOMPARE(action->text(), caption);
    QCOMPARE(Main->mFileSave->shortcut(), QKeySequence("Ctrl+S"));
    QCOMPARE(Main->mCodeRun->shortcut(), QKeySequence("F5"));
    QCOMPARE(Main->mViewConsole->shortcut(), QKeySequence("F2"));
    QCOMPARE(Main->mViewGraphics->shortcut(), QKeySequence("F3"));
    QCOMPARE(Main->mHelpDocumentations->shortcut(), QKeySequence("F1"));
    QCOMPARE(Main->mFileNew->shortcut(), QKeySequence("Ctrl+N"));
    QCOMPARE(Main->mFileOpen->shortcut(), QKeySequence("Ctrl+O"));
    // Stop comes right after Run, before the separator and Stop Timer; its key works in
    // every MoxPad window.
    const QList<QAction*> code = Main->mCode->actions();
    // indexOf gives -1 for an action that is not in the menu, so this also fails if both are
    // absent: -1 is not 0.
    QCOMPARE(code.indexOf(Main->mCodeStop), code.indexOf(Main->mCodeRun) + 1);
    QVERIFY(code.at(code.indexOf(Main->mCodeStop) + 1)->isSeparator());
    QCOMPARE(Main->mCodeStop->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Pause));
    QCOMPARE(Main->mCodeStop->shortcutContext(), Qt::ApplicationShortcut);
  }

  void toolbarLayout() {
    StartMoxPad();
    QCOMPARE(Main->plToolbar->height(), 25);
    for (const auto& [button, left, hint, action] : ToolbarButtons()) {
      QCOMPARE(button->geometry(), QRect(left, 0, 24, 24));
      QCOMPARE(button->toolTip(), hint);
      QCOMPARE(button->defaultAction(), action);
      QVERIFY(!button->icon().isNull());
    }
  }

  // A button hears of every change of its action and would take the action's text as its
  // tooltip.
  void toolbarHintsOutliveChangesOfTheActions() {
    StartMoxPad();
    Main->AppIdle();
    QCOMPARE(WrongHints(), QStringList());
    NewEditor();
    Main->AppIdle();  // Save, Save As and Run enabled
    QVERIFY(Main->sbSave->isEnabled());
    QCOMPARE(WrongHints(), QStringList());
    // This makes the console the current child, which has nothing to run, so the idle work
    // disables Run and the buttons hear of another change.
    Main->mViewConsole->trigger();
    Main->AppIdle();
    QVERIFY(!Main->sbRun->isEnabled());
    QCOMPARE(WrongHints(), QStringList());
    for (const ToolbarButton& b : ToolbarButtons()) {
      const bool enabled = b.action->isEnabled();
      // Switching the state over and back sends the button two changes and leaves the action as it
      // was.
      b.action->setEnabled(!enabled);
      b.action->setEnabled(enabled);
      b.action->setText("Renamed");
      // This text matches none of the hints, so a button that took it over would appear in
      // WrongHints.
      b.action->setToolTip("The action's own tooltip");
    }
    QCOMPARE(WrongHints(), QStringList());
  }

  // At the main window's designed size the documentation and the graphics window are
  // larger than the client area. Each keeps its designed size, its left and top edges lie
  // in the area, and the area's scroll bars reach its far edges.
  void aLargeNewChildCanBeReachedWhole_data() {
    // The data function runs before the test has started MoxPad, when the actions do not exist
    // yet, so the table holds object names and the test looks the actions up.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QSize>("size");
    QTest::newRow("documentation") << "mHelpDocumentations" << QSize(673, 372);
    QTest::newRow("graphics") << "mViewGraphics" << QSize(572, 414);
  }

  void aLargeNewChildCanBeReachedWhole() {
    QFETCH(QString, command);
    QFETCH(QSize, size);
    StartMoxPad();
    // The test depends on this size: in a larger main window the children could fit and nothing
    // would need scrolling.
    QCOMPARE(Main->size(), QSize(638, 440));
    Main->findChild<QAction*>(command)->trigger();
    QMdiSubWindow* child = Main->mdiArea->currentSubWindow();
    // The console is there from the start, so a current child other than the console is the one
    // the command opened.
    QVERIFY(child && child != ConsoleForm);
    QCOMPARE(child->size(), size);
    const QRect placed = child->geometry();
    QVERIFY2(placed.left() >= 0 && placed.top() >= 0,
             qPrintable(QString("placed at %1, %2").arg(placed.left()).arg(placed.top())));
    const QSize room = Main->mdiArea->viewport()->size();
    // Confirms the premise that the child is too large in at least one direction; otherwise the
    // scrolling checks would prove nothing.
    QVERIFY(size.width() > room.width() || size.height() > room.height());
    QCOMPARE(placed.topLeft(), QPoint(0, 0));  // where most of it shows
    const QRect end = ScrolledTo(child, true);
    // QRect::right() and bottom() give the last pixel inside the rectangle, so they must be less
    // than the viewport's width and height, not equal to them.
    QVERIFY2(end.right() < room.width() && end.bottom() < room.height(),
             qPrintable(QString("scrolled, the child ends at %1, %2 in a viewport of %3 x %4")
                            .arg(end.right())
                            .arg(end.bottom())
                            .arg(room.width())
                            .arg(room.height())));
    // Scrolling back must return the child to where it was placed, which shows that its top left
    // corner is within reach as well.
    QCOMPARE(ScrolledTo(child, false), placed);
    QCOMPARE(Main->size(), QSize(638, 440));
  }

  // A child opened while another is maximised fills the area, which then needs no scroll
  // bars; restored, it lies inside the area.
  void aNewChildBesideAMaximisedOne() {
    StartMoxPad();
    // The console must be maximised before the command runs, since the new child takes its state
    // from the current one.
    ConsoleForm->showMaximized();
    Main->mHelpDocumentations->trigger();
    QMdiSubWindow* doc = DocForm;
    QVERIFY(doc->isMaximized());
    QCOMPARE(doc->geometry(), Main->mdiArea->viewport()->rect());
    QVERIFY(!Main->mdiArea->horizontalScrollBar()->isVisible());
    QVERIFY(!Main->mdiArea->verticalScrollBar()->isVisible());
    doc->showNormal();
    // Opening maximised must not lose the designed size, which comes back when the window is
    // restored.
    QCOMPARE(doc->size(), QSize(673, 372));
    QVERIFY(doc->x() >= 0 && doc->y() >= 0);
  }

  // The console, an editor, the documentation, the graphics and the variables window each
  // show a picture of their own in the title bar.
  void eachKindOfChildHasItsOwnIcon() {
    StartMoxPad();
    QList<QMdiSubWindow*> children = {ConsoleForm, NewEditor()};
    Main->mHelpDocumentations->trigger();
    // The form's pointer is read after its command has run, because the command is what opens the
    // window.
    children << DocForm;
    Main->mViewGraphics->trigger();
    children << GraphicsForm;
    Main->mViewVariables->trigger();
    children << VariablesForm;
    QList<QImage> pictures;
    for (QMdiSubWindow* child : children) {
      QVERIFY2(!child->windowIcon().isNull(), qPrintable(child->objectName()));
      // The icons are compared as 16 by 16 images, so two separate icon objects with the same
      // picture still count as equal.
      pictures << child->windowIcon().pixmap(16, 16).toImage();
    }
    // Starting j after i compares each pair once: five windows give ten pairs.
    for (qsizetype i = 0; i < pictures.size(); ++i)
      for (qsizetype j = i + 1; j < pictures.size(); ++j)
        QVERIFY2(pictures[i] != pictures[j],
                 qPrintable(children[i]->objectName() + " and " + children[j]->objectName()));
  }

  void saveAndRunFollowTheCurrentChild() {
    StartMoxPad();
    // The enabled states are brought up to date by the idle work, which the test calls by hand
    // after each change because no main loop is running.
    Main->AppIdle();
    for (QAction* action : {Main->mFileSave, Main->mFileSaveAs, Main->mCodeRun})
      QVERIFY(!action->isEnabled());
    QVERIFY(!Main->sbSave->isEnabled());
    Main->mFileNew->trigger();
    Main->AppIdle();
    QVERIFY(Main->mFileSave->isEnabled() && Main->mCodeRun->isEnabled() &&
            Main->sbRun->isEnabled());
    Main->mdiArea->setActiveSubWindow(ConsoleForm);
    Main->AppIdle();
    QVERIFY(!Main->mFileSave->isEnabled() && !Main->sbRun->isEnabled());
    // New and View Console do not depend on the current child and stay enabled when Save and Run
    // go off.
    QVERIFY(Main->mFileNew->isEnabled() && Main->mViewConsole->isEnabled());
  }

  void theIdleWorkRunsOnItsOwn() {
    StartMoxPad();
    Main->mFileNew->trigger();
    // The idle work belongs to the main loop, so this test runs one.
    QEventLoop loop;
    // The loop must run long enough for the idle work to come round; 300 ms bounds the wait, and
    // the timer then ends the loop.
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    QVERIFY(Main->mCodeRun->isEnabled());
  }

  void theFrameEdgeGoesWhileAChildIsMaximised() {
    StartMoxPad();
    Main->AppIdle();
    QCOMPARE(Main->mdiArea->frameShape(), QFrame::Panel);
    ConsoleForm->showMaximized();
    // The frame changes in the idle work, not at the moment the child is maximised or restored.
    Main->AppIdle();
    QCOMPARE(Main->mdiArea->frameShape(), QFrame::NoFrame);
    ConsoleForm->showNormal();
    Main->AppIdle();
    QCOMPARE(Main->mdiArea->frameShape(), QFrame::Panel);
  }

  void firstTimerTick() {
    StartMoxPad();
    QVERIFY(Main->Generic.isActive());
    // The timer starts with an interval of 1 ms so that the first tick comes at once; that tick
    // then stops it and sets the interval to 50.
    QCOMPARE(Main->Generic.interval(), 1);
    QTRY_VERIFY(!Main->FirstTimerTick);
    QVERIFY(!Main->Generic.isActive());
    QCOMPARE(Main->Generic.interval(), 50);
    // mCodeClick sets Stop Timer's enabled state from whether the timer is running, so it is
    // called again after each change of the timer.
    Main->mCodeClick();
    QVERIFY(!Main->mCodeStopTimer->isEnabled());
    Main->Generic.start();
    Main->mCodeClick();
    QVERIFY(Main->mCodeStopTimer->isEnabled());
    // A disabled action ignores trigger(), so the check before this line is also a condition for
    // it to work.
    Main->mCodeStopTimer->trigger();
    QVERIFY(!Main->Generic.isActive());
  }

  void commandLineRunsFilesAfterTheSwitch() {
    QTemporaryDir dir;
    QString a = WriteFile(dir.filePath("a.mox"), "print a-ran\n");
    // This script asks whether c.mox has already set its global. The empty answer leaves "b-ran "
    // with its trailing blank, which shows that b.mox had run before c.mox began.
    QString b = WriteFile(dir.filePath("b.mox"), "print b-ran [reflect has-global c]\n");
    QString c = WriteFile(dir.filePath("c.mox"), "set c 1; print c-ran\n");
    // The switch is in capitals here and in small letters in the next test; both must work. a.mox
    // stands before it and is therefore opened but not run.
    StartMoxPad({a.toStdString(), "/RUN", b.toStdString(), c.toStdString()});
    ConsoleClear();
    QTRY_VERIFY(!Main->FirstTimerTick);  // the first tick processes the command line
    QCOMPARE(ConsoleText(), std::string("b-ran \nc-ran\n"));
    QStringList captions;
    // Creation order shows that the files were opened in the order they were given, after the
    // console.
    for (QMdiSubWindow* child : Main->mdiArea->subWindowList(QMdiArea::CreationOrder))
      captions << child->windowTitle();
    QCOMPARE(captions, QStringList({"MOX Console", a, b, c}));
  }

  void aMissingFileSwitchesRunningOff() {
    QTemporaryDir dir;
    QString b = WriteFile(dir.filePath("b.mox"), "print b-ran\n");
    QString missing = dir.filePath("missing.mox");
    StartMoxPad({"/run", missing.toStdString(), b.toStdString()});
    ConsoleClear();
    DialogAnswer answer;
    // The answer has to be arranged before the event loop runs: the first tick opens a modal box
    // and would wait in it.
    AnswerDialogs(&answer, QMessageBox::Ok);
    QTRY_VERIFY(!Main->FirstTimerTick);
    QCOMPARE(answer.seen, 1);
    QCOMPARE(answer.text, "Failed to open the file " + missing);
    QCOMPARE(answer.caption, QString("Error"));
    QCOMPARE(answer.icon, QMessageBox::Critical);
    // The switch came first, so b.mox would have printed "b-ran" had the missing file not turned
    // running off; it is still opened.
    QCOMPARE(ConsoleText(), std::string());
    QCOMPARE(Main->mdiArea->subWindowList().size(), qsizetype(2));  // console and b.mox
  }

  void anEmptyQuotedArgumentFailsToOpen() {
    StartMoxPad({""});
    DialogAnswer answer;
    AnswerDialogs(&answer, QMessageBox::Ok);
    QTRY_VERIFY(!Main->FirstTimerTick);
    QCOMPARE(answer.text, QString("Failed to open the file "));
  }

  void aboutBox() {
    StartMoxPad();
    DialogAnswer answer;
    AnswerDialogs(&answer, QMessageBox::Ok);
    // The call returns only when the box has been answered, so the answer's fields are filled in
    // for the checks that follow.
    Main->mHelpAbout->trigger();
    QCOMPARE(answer.caption, QString("About..."));
    QCOMPARE(answer.icon, QMessageBox::NoIcon);
    QStringList lines = answer.text.split('\n');
    QCOMPARE(lines.size(), qsizetype(2));
    QVERIFY(lines[0].startsWith("MoxPad version 1.4"));
    QVERIFY(lines[1].startsWith("Based on MOX pre-release"));
  }

  void oneRefusalKeepsEverythingOpen() {
    StartMoxPad();
    Main->mFileNew->trigger();
    auto* refusing = new RefusingChild;
    // The refusing child stands between two editors, so the test covers children opened both
    // before and after the one that refuses.
    Main->AddChild(refusing);
    Main->mFileNew->trigger();
    QCOMPARE(Main->mdiArea->subWindowList().size(), qsizetype(4));
    QVERIFY(!Main->close());
    QCOMPARE(refusing->asked, 1);
    QCOMPARE(Main->mdiArea->subWindowList().size(), qsizetype(4));
    // The runtime must outlive a refused close, since the windows that stay open still need it.
    QVERIFY(MainRuntime);
  }

  void exitWhileAScriptRunsStopsTheScriptFirst() {
    StartMoxPad();
    ConsoleClear();
    // The timer can fire while the script loops only because "process" lets events through;
    // close() is then called from inside RunScriptText.
    QTimer::singleShot(100, Main, [] { Main->close(); });
    RunScriptText("while 1 {process}; print not reached", false);
    // The interruption ends the whole script, not just the loop, so the print after it leaves
    // nothing in the console.
    QCOMPARE(ConsoleText(), std::string("MOX Error: interrupted\n"));
    QVERIFY(ConsoleForm);  // nothing was closed under the running script
    // With no script running any more, the same request now goes through.
    QVERIFY(Main->close());
  }

  void exitClosesEveryChild() {
    StartMoxPad();
    Main->mFileNew->trigger();
    Main->mFileExit->trigger();
    QVERIFY(Main->mdiArea->subWindowList().isEmpty());
    // Closing must also reset the global pointer, or later code would use a deleted form.
    QVERIFY(!ConsoleForm);
  }

  void aModifiedEditorAsksBeforeExit() {
    StartMoxPad();
    Main->mFileNew->trigger();
    auto* editor = Main->ActiveEditor();
    QVERIFY(editor);
    // Typing, unlike setting the text from code, goes the way of the user's own edits and marks
    // the file as modified, which the star in the title shows.
    QTest::keyClicks(editor->mCode, "x");
    QCOMPARE(editor->windowTitle(), QString("New File*"));
    DialogAnswer answer;
    AnswerDialogs(&answer, QMessageBox::No);
    // Answering No counts as a refusal, so the main window stays open with the console and the
    // editor.
    QVERIFY(!Main->close());
    QCOMPARE(answer.caption, QString("Modified File"));
    QCOMPARE(answer.icon, QMessageBox::Warning);
    QCOMPARE(Main->mdiArea->subWindowList().size(), qsizetype(2));
  }

  void runRunsTheActiveEditor() {
    StartMoxPad();
    Main->mFileNew->trigger();
    // The text has never been saved, so the output can only come from what the editor holds.
    Main->ActiveEditor()->mCode->setPlainText("print from-editor");
    ConsoleClear();
    // Run is enabled by the idle work, which this test does not call, and trigger() would do
    // nothing on a disabled action.
    Main->mCodeRun->setEnabled(true);
    Main->mCodeRun->trigger();
    QCOMPARE(ConsoleText(), std::string("from-editor\n"));
  }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
