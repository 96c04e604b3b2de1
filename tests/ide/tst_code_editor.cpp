// Code editors: the file format, the caption and modified flag, automatic indentation,
// the close question, saving that never loses the old file, and Run.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTextBlock>
#include <csignal>
#include <functional>

#include "bytes.h"
#include "code_editor.h"
#include "moxpad_fixture.h"

namespace {

// Drives real editor windows through key presses, menu actions, LoadFile and SaveFile, then checks
// both the editor's state and the exact bytes on disk. init and cleanup build and delete the whole
// main window around each test, so no editor carries over to the next one. Functions ending in
// _data supply the rows for the test of the same name. Where a message box is expected,
// AnswerDialogs has to be started before the action that opens it, because that action does not
// return until the box is answered. Failed writes are staged with missing folders, permissions or
// a temporary file size limit.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

// Runs `run` with the process allowed files of at most `bytes` bytes: a write past that
// fails (EFBIG) as a write onto a full disk does, on any file system and without root.
void WithFileSizeLimit(rlim_t bytes, const std::function<void()>& run) {
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays, since an ordinary process could not
  // raise it again afterwards.
  small.rlim_cur = bytes;
  // Otherwise the signal for a write past the limit ends the process.
  auto* handler = std::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The limit holds for every file the process writes meanwhile, so `run` should do little more
  // than the save under test.
  run();
  ::setrlimit(RLIMIT_FSIZE, &old);
  // The handler comes back only after the old limit does; the other way round, a write in between
  // could still end the process.
  std::signal(SIGXFSZ, handler);
}

}  // namespace

class TestCodeEditor : public QObject {
  Q_OBJECT
 private slots:
  void init() { StartMoxPad(); }
  void cleanup() { StopMoxPad(); }

  void loadThenSave_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("LF only") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("CR only") << QByteArray("a\rb\r") << QByteArray("a\r\nb\r\n");
    // CR LF, LF and CR each count as one break, and the unfinished last line gains one, so four
    // lines come out.
    QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd") << QByteArray("a\r\nb\r\nc\r\nd\r\n");
    QTest::newRow("no final break") << QByteArray("x") << QByteArray("x\r\n");
    // The last break ends the empty second line and does not start a third.
    QTest::newRow("empty lines") << QByteArray("a\n\n") << QByteArray("a\r\n\r\n");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // The length of 6 carries the bytes after the zero into the file; the save keeps only "ab" and
    // ends that line.
    QTest::newRow("zero byte") << QByteArray("ab\0cd\n", 6) << QByteArray("ab\r\n");
    QTest::newRow("Latin-1") << QByteArray("caf\xe9 \xb5\n") << QByteArray("caf\xe9 \xb5\r\n");
    // One stray byte must not make the whole file be read as Latin-1: the valid two-byte
    // characters around it have to survive as well.
    QTest::newRow("stray byte in UTF-8")
        << QByteArray("\xc3\xa9t\xe9\xc3\xa9\n") << QByteArray("\xc3\xa9t\xe9\xc3\xa9\r\n");
    // Qt's toPlainText turns a no-break space into an ordinary space, so saving through it would
    // lose these bytes. The literals are split because "\xa0b" would be read as one hex escape.
    QTest::newRow("no-break space") << QByteArray(
                                           "a\xc2\xa0"
                                           "b\n")
                                    << QByteArray(
                                           "a\xc2\xa0"
                                           "b\r\n");
    QTest::newRow("long line") << QByteArray(100000, 'x') << QByteArray(100000, 'x') + "\r\n";
  }
  void loadThenSave() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, saved);
    QTemporaryDir dir;
    QString in = dir.filePath("in.mox"), out = dir.filePath("out.mox");
    WriteFile(in, file);
    TCodeEditor* editor = NewEditor();
    QVERIFY(LoadFile(editor, in));
    // Saving to a second path means the untouched input cannot pass for a successful save.
    QVERIFY(SaveFile(editor, out));
    QCOMPARE(ReadAll(out), saved);
  }

  void runUsesTheBytesShown() {
    QTemporaryDir dir;
    QString in = dir.filePath("latin.mox");
    WriteFile(in, "set v caf\xe9\n");
    TCodeEditor* editor = NewEditor();
    QVERIFY(LoadFile(editor, in));
    Main->mCodeRunClick();
    // The value must hold the single byte 0xE9 from the file, not the two bytes that UTF-8 uses
    // for the same character.
    QCOMPARE(std::string(MoxValue::ToText(MoxRuntime::LookupVariable(MainRuntime, "v"))),
             std::string("caf\xe9"));
  }

  void captionAndModifiedFlag() {
    QTemporaryDir dir;
    TCodeEditor* editor = NewEditor();
    QCOMPARE(editor->windowTitle(), QString("New File"));
    QTest::keyClicks(editor->mCode, "x");
    QCOMPARE(editor->windowTitle(), QString("New File*"));
    QString path = dir.filePath("demo.mox");
    QVERIFY(SaveFile(editor, path));
    QCOMPARE(editor->windowTitle(), path);
    QVERIFY(LoadFile(editor, path));  // a fresh undo history that starts at the saved text
    QTest::keyClicks(editor->mCode, "y");
    QVERIFY(editor->Modified());
    editor->mCode->undo();  // back to the saved text: still modified
    QCOMPARE(editor->Text(), std::string("x\r\n"));
    QVERIFY(editor->Modified());
    QCOMPARE(editor->windowTitle(), path + "*");
    // Undo does not clear the flag, but loading the file again does.
    QVERIFY(LoadFile(editor, path));
    QVERIFY(!editor->Modified());
  }

  void autoIndent_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("expected");
    // Four blanks and seven characters of code put the end of the line at 11.
    QTest::newRow("spaces at the end") << "    set x 1" << 11 << "    set x 1\n    ";
    QTest::newRow("two tabs") << "\t\tx" << 3 << "\t\tx\n\t\t";
    QTest::newRow("no indentation") << "set x 1" << 7 << "set x 1\n";
    QTest::newRow("empty line") << "" << 0 << "\n";
    QTest::newRow("only blanks") << "  \t" << 3 << "  \t\n  \t";
    // The line is split after two blanks, but the whole indentation of four is copied: with the
    // two blanks that moved down, x stands behind six.
    QTest::newRow("caret inside the indentation") << "    x" << 2 << "  \n      x";
    QTest::newRow("vertical tab and form feed") << "\v\fy" << 3 << "\v\fy\n\v\f";
  }
  void autoIndent() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, expected);
    TCodeEditor* editor = NewEditor();
    editor->mCode->setPlainText(text);
    QTextCursor cursor = editor->mCode->textCursor();
    cursor.setPosition(caret);
    editor->mCode->setTextCursor(cursor);
    QTest::keyClick(editor->mCode, Qt::Key_Return);
    QCOMPARE(editor->mCode->toPlainText(), expected);
    // Indentation left pending here could be inserted by a later key press.
    QVERIFY(editor->PendingIndent.isEmpty());
    QVERIFY(editor->Modified());
    editor->mCode->undo();  // one Undo takes the line break and the indentation back
    QCOMPARE(editor->mCode->toPlainText(), text);
  }

  void closeQuestion() {
    TCodeEditor* editor = NewEditor();
    QTest::keyClicks(editor->mCode, "unsaved");
    DialogAnswer no;
    AnswerDialogs(&no, QMessageBox::No);
    QVERIFY(!editor->close());
    QCOMPARE(no.seen, 1);
    QCOMPARE(no.caption, QString("Modified File"));
    QCOMPARE(no.text, QString("The file has been modified. If you continue you will lose your "
                              "changes. Continue?"));
    QCOMPARE(no.icon, QMessageBox::Warning);
    // The console is a subwindow too, so two means that the editor is still open.
    QCOMPARE(Main->mdiArea->subWindowList().size(), qsizetype(2));
    DialogAnswer yes;
    AnswerDialogs(&yes, QMessageBox::Yes);
    QVERIFY(editor->close());
    // The closed window may leave the list only once the event loop has run, so the check is
    // repeated for a while.
    QTRY_COMPARE(Main->mdiArea->subWindowList().size(), qsizetype(1));
  }

  void anUnmodifiedEditorClosesWithoutAQuestion() {
    TCodeEditor* editor = NewEditor();
    // Nothing is set up to answer a dialog here, so an unexpected question would leave close()
    // waiting.
    QVERIFY(editor->close());
  }

  void aFailedSaveKeepsTheOldFileAndTheFlag() {
    QTemporaryDir dir;
    TCodeEditor* editor = NewEditor();
    QTest::keyClicks(editor->mCode, "new text");
    QVERIFY(!SaveFile(editor, dir.filePath("no/such/folder/x.mox")));
    QVERIFY(editor->Modified());
    // A name is taken over only from a save that succeeded.
    QVERIFY(editor->FileName.isEmpty());
    // A file in a folder that allows no new file: written in place when the file itself
    // is writable; otherwise the old file stays as it was.
    QString locked = dir.filePath("locked");
    QDir().mkdir(locked);
    QString kept = locked + "/kept.mox";
    WriteFile(kept, "old\r\n");
    ::chmod(kept.toLocal8Bit().constData(), 0444);
    ::chmod(locked.toLocal8Bit().constData(), 0555);
    if (::geteuid() != 0) {  // root writes anywhere: the refusal cannot be staged
      // The folder allows no new file and the file itself is read-only, so neither way of saving
      // is open.
      QVERIFY(!SaveFile(editor, kept));
      QCOMPARE(ReadAll(kept), QByteArray("old\r\n"));
      QVERIFY(editor->Modified());
    }
    ::chmod(kept.toLocal8Bit().constData(), 0644);
    // Now the file is writable but its folder still is not, which leaves writing in place as the
    // only way. The folder is unlocked afterwards so that QTemporaryDir can remove its contents.
    QVERIFY(SaveFile(editor, kept));
    QCOMPARE(ReadAll(kept), QByteArray("new text\r\n"));
    ::chmod(locked.toLocal8Bit().constData(), 0755);
  }

  void aSaveThatRunsOutOfRoomFailsAndKeepsEverything() {
    QTemporaryDir dir;
    const QString path = WriteFile(dir.filePath("a.mox"), "print old\r\n");
    TCodeEditor* editor = NewEditor();
    QVERIFY(LoadFile(editor, path));
    QTest::keyClicks(editor->mCode, "word");
    // Starts as true so that the check below also fails if the save never ran.
    bool saved = true;
    // The text is now "wordprint old" with CR LF, 15 bytes, so a limit of 4 stops the write
    // partway.
    WithFileSizeLimit(4, [&] { saved = SaveFile(editor, path); });
    QVERIFY(!saved);
    // File > Save says so.
    DialogAnswer answer;
    AnswerDialogs(&answer, QMessageBox::Ok);
    Main->AppIdle();  // File > Save is enabled for the editor in front
    WithFileSizeLimit(4, [] { Main->mFileSave->trigger(); });
    QCOMPARE(answer.seen, 1);
    QCOMPARE(answer.text, QString("Failed to save the file"));
    QCOMPARE(answer.caption, QString("Error"));
    QCOMPARE(answer.icon, QMessageBox::Critical);
    QCOMPARE(ReadAll(path), QByteArray("print old\r\n"));
    QVERIFY(editor->Modified());
    QCOMPARE(editor->windowTitle(), path + "*");
    // Hidden entries are listed as well, so a temporary file left behind by either failed save
    // would show up.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"a.mox"});
    // Room again: the same text saves.
    QVERIFY(SaveFile(editor, path));
    QCOMPARE(ReadAll(path), QByteArray("wordprint old\r\n"));
    QCOMPARE(editor->windowTitle(), path);
  }

  void savingKeepsPermissionsAndFollowsLinks() {
    QTemporaryDir dir;
    QString target = dir.filePath("target.mox"), link = dir.filePath("link.mox");
    WriteFile(target, "old\n");
    ::chmod(target.toLocal8Bit().constData(), 0640);
    QVERIFY(QFile::link(target, link));
    TCodeEditor* editor = NewEditor();
    QVERIFY(LoadFile(editor, link));
    QTest::keyClicks(editor->mCode, "x");
    QVERIFY(SaveFile(editor, link));
    // Putting a new file in place of the link's path would turn the link into a regular file and
    // leave the target with its old text.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(ReadAll(target), QByteArray("xold\r\n"));
    struct stat info;
    ::stat(target.toLocal8Bit().constData(), &info);
    // A file created afresh would get default permissions, so the old mode has to be carried over.
    // The mask removes the file type bits from st_mode.
    QCOMPARE(info.st_mode & 0777, 0640u);
  }

  void runWritesToTheConsole() {
    TCodeEditor* editor = NewEditor();
    editor->mCode->setPlainText("print one\nprint [expr 2 * 3]");
    ConsoleClear();
    // AppIdle refreshes which actions are enabled, and trigger() does nothing on a disabled one.
    Main->AppIdle();
    QVERIFY(Main->mCodeRun->isEnabled());
    Main->mCodeRun->trigger();
    QCOMPARE(ConsoleText(), std::string("one\n6\n"));
  }

  void tabInsertsATab() {
    TCodeEditor* editor = NewEditor();
    QTest::keyClick(editor->mCode, Qt::Key_Tab);
    QCOMPARE(editor->mCode->toPlainText(), QString("\t"));
    // Focus depends on the window system activating the window; without it, the property still
    // shows that Tab does not move focus.
    QVERIFY(editor->mCode->hasFocus() || !editor->mCode->tabChangesFocus());
    QCOMPARE(editor->mCode->lineWrapMode(), QPlainTextEdit::NoWrap);
  }
};

QTEST_MAIN(TestCodeEditor)
#include "tst_code_editor.moc"
