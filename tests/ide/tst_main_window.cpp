// The main window: menus, toolbar, enabled states, the timer's first tick, the command
// line and the exit sequence.
#include <QMdiSubWindow>
#include <QMenuBar>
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
  int asked = 0;
};

}  // namespace

class TestMainWindow : public QObject {
  Q_OBJECT
 private slots:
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
    QCOMPARE(code.indexOf(Main->mCodeStop), code.indexOf(Main->mCodeRun) + 1);
    QVERIFY(code.at(code.indexOf(Main->mCodeStop) + 1)->isSeparator());
    QCOMPARE(Main->mCodeStop->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Pause));
    QCOMPARE(Main->mCodeStop->shortcutContext(), Qt::ApplicationShortcut);
  }

  void toolbarLayout() {
    StartMoxPad();
    QCOMPARE(Main->plToolbar->height(), 25);
    const std::tuple<QToolButton*, int, QString, QAction*> buttons[] = {
        {Main->sbNew, 0, "New File", Main->mFileNew},
        {Main->sbOpen, 24, "Open File", Main->mFileOpen},
        {Main->sbSave, 48, "Save File", Main->mFileSave},
        {Main->sbRun, 80, "Run Code", Main->mCodeRun},
        {Main->sbViewConsole, 112, "View Console", Main->mViewConsole},
        {Main->sbViewGraphics, 136, "View Graphics", Main->mViewGraphics},
        {Main->sbDocumentation, 168, "Documentation", Main->mHelpDocumentations},
        {Main->sbStop, 200, "Stop", Main->mCodeStop}};
    for (const auto& [button, left, hint, action] : buttons) {
      QCOMPARE(button->geometry(), QRect(left, 0, 24, 24));
      QCOMPARE(button->toolTip(), hint);
      QCOMPARE(button->defaultAction(), action);
      QVERIFY(!button->icon().isNull());
    }
  }

  void saveAndRunFollowTheCurrentChild() {
    StartMoxPad();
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
    QVERIFY(Main->mFileNew->isEnabled() && Main->mViewConsole->isEnabled());
  }

  void theIdleWorkRunsOnItsOwn() {
    StartMoxPad();
    Main->mFileNew->trigger();
    // The idle work belongs to the main loop, so this test runs one.
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    QVERIFY(Main->mCodeRun->isEnabled());
  }

  void theFrameEdgeGoesWhileAChildIsMaximised() {
    StartMoxPad();
    Main->AppIdle();
    QCOMPARE(Main->mdiArea->frameShape(), QFrame::Panel);
    ConsoleForm->showMaximized();
    Main->AppIdle();
    QCOMPARE(Main->mdiArea->frameShape(), QFrame::NoFrame);
    ConsoleForm->showNormal();
    Main->AppIdle();
    QCOMPARE(Main->mdiArea->frameShape(), QFrame::Panel);
  }

  void firstTimerTick() {
    StartMoxPad();
    QVERIFY(Main->Generic.isActive());
    QCOMPARE(Main->Generic.interval(), 1);
    QTRY_VERIFY(!Main->FirstTimerTick);
    QVERIFY(!Main->Generic.isActive());
    QCOMPARE(Main->Generic.interval(), 50);
    Main->mCodeClick();
    QVERIFY(!Main->mCodeStopTimer->isEnabled());
    Main->Generic.start();
    Main->mCodeClick();
    QVERIFY(Main->mCodeStopTimer->isEnabled());
    Main->mCodeStopTimer->trigger();
    QVERIFY(!Main->Generic.isActive());
  }

  void commandLineRunsFilesAfterTheSwitch() {
    QTemporaryDir dir;
    QString a = WriteFile(dir.filePath("a.mox"), "print a-ran\n");
    QString b = WriteFile(dir.filePath("b.mox"), "print b-ran [reflect has-global c]\n");
    QString c = WriteFile(dir.filePath("c.mox"), "set c 1; print c-ran\n");
    StartMoxPad({a.toStdString(), "/RUN", b.toStdString(), c.toStdString()});
    ConsoleClear();
    QTRY_VERIFY(!Main->FirstTimerTick);  // the first tick processes the command line
    QCOMPARE(ConsoleText(), std::string("b-ran \nc-ran\n"));
    QStringList captions;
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
    AnswerDialogs(&answer, QMessageBox::Ok);
    QTRY_VERIFY(!Main->FirstTimerTick);
    QCOMPARE(answer.seen, 1);
    QCOMPARE(answer.text, "Failed to open the file " + missing);
    QCOMPARE(answer.caption, QString("Error"));
    QCOMPARE(answer.icon, QMessageBox::Critical);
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
    Main->AddChild(refusing);
    Main->mFileNew->trigger();
    QCOMPARE(Main->mdiArea->subWindowList().size(), qsizetype(4));
    QVERIFY(!Main->close());
    QCOMPARE(refusing->asked, 1);
    QCOMPARE(Main->mdiArea->subWindowList().size(), qsizetype(4));
    QVERIFY(MainRuntime);
  }

  void exitWhileAScriptRunsStopsTheScriptFirst() {
    StartMoxPad();
    ConsoleClear();
    QTimer::singleShot(100, Main, [] { Main->close(); });
    RunScriptText("while 1 {process}; print not reached", false);
    QCOMPARE(ConsoleText(), std::string("MOX Error: interrupted\n"));
    QVERIFY(ConsoleForm);  // nothing was closed under the running script
    QVERIFY(Main->close());
  }

  void exitClosesEveryChild() {
    StartMoxPad();
    Main->mFileNew->trigger();
    Main->mFileExit->trigger();
    QVERIFY(Main->mdiArea->subWindowList().isEmpty());
    QVERIFY(!ConsoleForm);
  }

  void aModifiedEditorAsksBeforeExit() {
    StartMoxPad();
    Main->mFileNew->trigger();
    auto* editor = Main->ActiveEditor();
    QVERIFY(editor);
    QTest::keyClicks(editor->mCode, "x");
    QCOMPARE(editor->windowTitle(), QString("New File*"));
    DialogAnswer answer;
    AnswerDialogs(&answer, QMessageBox::No);
    QVERIFY(!Main->close());
    QCOMPARE(answer.caption, QString("Modified File"));
    QCOMPARE(answer.icon, QMessageBox::Warning);
    QCOMPARE(Main->mdiArea->subWindowList().size(), qsizetype(2));
  }

  void runRunsTheActiveEditor() {
    StartMoxPad();
    Main->mFileNew->trigger();
    Main->ActiveEditor()->mCode->setPlainText("print from-editor");
    ConsoleClear();
    Main->mCodeRun->setEnabled(true);
    Main->mCodeRun->trigger();
    QCOMPARE(ConsoleText(), std::string("from-editor\n"));
  }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
