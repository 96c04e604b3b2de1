// File > Save Canvas As, Help > Examples and View > Clear Console: where they sit, when
// they are enabled, what they write and open.
#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QLineEdit>
#include <QMenuBar>
#include <QTemporaryDir>

#include "canvas_file.h"
#include "code_editor.h"
#include "moxpad_fixture.h"

#ifndef MOX_EXAMPLES_DIR
#error "MOX_EXAMPLES_DIR names the examples folder"
#endif

namespace {

// One line per item: object name, caption and keys; "-" for a separator, a submenu's
// name with "...".
QStringList MenuItems(const char* name) {
  QStringList items;
  // The name must be the object name of a menu below Main. An action without keys would end in a
  // blank, which trimmed() removes, as in "mFileExit E&xit".
  for (QAction* action : Main->findChild<QMenu*>(name)->actions()) {
    if (action->isSeparator())
      items << "-";
    else if (action->menu())
      items << action->menu()->objectName() + " " + action->text() + " ...";
    else
      items << (action->objectName() + " " + action->text() + " " +
                QKeySequence::listToString(action->shortcuts()))
                   .trimmed();
  }
  return items;
}

// A canvas with a picture that no uniform fill or lost row would reproduce.
void DrawCanvas() {
  *CanvasBitmap = QImage(40, 30, QImage::Format_RGB32);
  CanvasBitmap->fill(qRgb(10, 20, 30));
  // One pixel per column in a row that jumps about (x = 1 is in row 7, x = 5 in row 5), with a
  // green value of its own from 0 to 234, so a shifted or swapped column shows.
  for (int x = 0; x < 40; ++x) CanvasBitmap->setPixel(x, (x * 7) % 30, qRgb(255, x * 6, 0));
  // The last pixel of the last row, which a file cut short would lose.
  CanvasBitmap->setPixel(39, 29, qRgb(0, 0, 255));
  // The idle step enables Save Canvas As once there is a canvas; triggering a disabled action does
  // nothing.
  Main->AppIdle();
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  // A missing file yields a text that differs from the expected bytes, so the comparison fails and
  // shows the cause.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// The picture in the file and the format its content is in.
std::pair<QImage, QByteArray> ReadPicture(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Taken from the file's content and not its name, so a BMP saved as "pic.data" is still reported
  // as bmp.
  QByteArray format = QImageReader::imageFormat(&file);
  // QImage's comparison treats different formats as different pictures, so the file is brought to
  // the canvas's RGB32 first.
  return {QImage(path).convertToFormat(QImage::Format_RGB32), format};
}

// Once the file dialog is up (on the second sight, as AnswerDialogs does), hands it over.
void AnswerFileDialog(std::function<void(QFileDialog*)> answer) {
  // Must be called before the dialog is opened: opening it blocks the test, and only a timer
  // running inside the dialog's own event loop can answer.
  auto* timer = new QTimer;
  timer->setInterval(20);
  // Shared so that the value lasts from tick to tick. QPointer turns null when the dialog is
  // destroyed, so a later dialog at the same address is not taken for it.
  auto seen = std::make_shared<QPointer<QFileDialog>>();
  QObject::connect(timer, &QTimer::timeout, [answer, timer, seen] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (!dialog && widget->isVisible()) dialog = qobject_cast<QFileDialog*>(widget);
    // The first tick that finds the dialog only notes it; the next one, 20 ms later, answers,
    // which gives the dialog time to finish opening.
    if (!dialog || *seen != dialog) {
      *seen = dialog;
      return;
    }
    // Stopped before the answer, which may itself process events and would otherwise be called a
    // second time. Deletion is deferred because this code runs in the timer's own signal.
    timer->stop();
    timer->deleteLater();
    answer(dialog);
  });
  timer->start();
}

// The name typed in the dialog's field (selectFile leaves a field that has the focus alone).
void Type(QFileDialog* dialog, const QString& path) {
  // "fileNameEdit" is the field in Qt's own dialog; where it is not found, selectFile is used
  // instead.
  auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
  if (field)
    field->setText(path);
  else
    dialog->selectFile(path);
}

QStringList ExampleFiles() {
  // Sorted by name, the order that examplesListsTheShippedOnes expects in the menu as well.
  return QDir(MOX_EXAMPLES_DIR).entryList({"*.mox"}, QDir::Files, QDir::Name);
}

}  // namespace

// Tests the saving in layers: first the filter list, the choice of format and SaveCanvas by direct
// calls, then the whole path through the menu action and its dialog. The rest checks the menus'
// contents, the example texts and the clearing of the console. Each slot and each data row gets
// its own MoxPad.
class TestFileHelpMenus : public QObject {
  Q_OBJECT
 private slots:
  void init() { StartMoxPad(); }
  void cleanup() { StopMoxPad(); }

  void menuItems() {
    // The lists are exact, so a new, moved or renamed item or a changed key has to be entered here
    // too.
    QCOMPARE(MenuItems("mFile"),
             QStringList({"mFileNew &New Ctrl+N", "mFileOpen &Open... Ctrl+O",
                          "mFileSave &Save Ctrl+S", "mFileSaveAs Save &As...",
                          "mFileSaveCanvasAs Save &Canvas As...", "-", "mFileExit E&xit"}));
    QCOMPARE(MenuItems("mView"),
             QStringList({"mViewConsole &Console F2", "mViewGraphics &Graphics F3",
                          "mViewVariables &Variables Ctrl+Shift+V",
                          "mViewClearConsole Clear Co&nsole Ctrl+Shift+L"}));
    QCOMPARE(MenuItems("mHelp"),
             QStringList({"mHelpDocumentations &Documentation F1", "mHelpExamples &Examples ...",
                          "-", "mHelpAbout &About..."}));
  }

  void everyKeyHasOneCommand() {
    // When two enabled actions share a key, Qt reports it as ambiguous and triggers neither, so a
    // duplicate would disable both commands. The map keeps the first owner's name for the failure
    // message.
    QMap<QKeySequence, QString> owners;
    for (QAction* action : Main->findChildren<QAction*>()) {
      for (const QKeySequence& key : action->shortcuts()) {
        QVERIFY2(!owners.contains(key), qPrintable(key.toString() + ": " + owners.value(key) +
                                                   " and " + action->objectName()));
        owners[key] = action->objectName();
      }
    }
  }

  void saveCanvasEnabledWithCanvas_data() {
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("idle") << false;
    QTest::newRow("File menu shown") << true;
  }
  void saveCanvasEnabledWithCanvas() {
    QFETCH(bool, byMenu);
    // The action's state is refreshed in two places, when MoxPad is idle and when the File menu is
    // about to show, and both have to follow the same rule.
    auto update = [byMenu] {
      if (byMenu)
        emit Main->mFile->aboutToShow();
      else
        Main->AppIdle();
    };
    // The order switches the action on and off more than once, so a state that sticks is caught. A
    // null image and a 0 x 0 one both count as no canvas; 1 x 1 is enough for one.
    const std::pair<QImage, bool> steps[] = {{QImage(), false},
                                             {QImage(40, 30, QImage::Format_RGB32), true},
                                             {QImage(0, 0, QImage::Format_RGB32), false},
                                             {QImage(1, 1, QImage::Format_RGB32), true},
                                             {QImage(), false}};
    for (const auto& [canvas, enabled] : steps) {
      *CanvasBitmap = canvas;
      update();
      QCOMPARE(Main->mFileSaveCanvasAs->isEnabled(), enabled);
    }
  }

  void filters() {
    const QStringList filters = CanvasFileFilters();
    // The first filter is also the one the dialog offers at the start, as saveThroughTheDialog
    // checks.
    QCOMPARE(filters.first(), QString("PNG Image (*.png)"));
    QCOMPARE(filters.last(), QString("All Files (*)"));
    QVERIFY(filters.contains("BMP Image (*.bmp)"));
    // JPEG support comes from a plugin that an installation may lack.
    if (QImageWriter::supportedImageFormats().contains("jpeg"))
      QVERIFY(filters.contains("JPEG Image (*.jpg *.jpeg)"));
    // Every format the writers offer in exactly one filter.
    for (const QByteArray& format : QImageWriter::supportedImageFormats()) {
      QString pattern = "*." + QString::fromLatin1(format);
      qsizetype count = 0;
      // Splitting at blanks and parentheses compares whole patterns: "JPEG Image (*.jpg *.jpeg)"
      // gives "*.jpg" and "*.jpeg", so a short extension is not found inside a longer one.
      for (const QString& filter : filters)
        count += filter.split(QRegularExpression(R"([ ()])")).contains(pattern);
      QVERIFY2(count == 1, format.constData());
    }
  }

  // The rule behind the rows: a known extension, in either case, beats the filter; without one the
  // filter decides; and "All Files" falls back to png.
  void formatOfName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QByteArray>("format");
    QString png = "PNG Image (*.png)", bmp = "BMP Image (*.bmp)", all = "All Files (*)";
    QTest::newRow("extension over filter") << "/a/pic.bmp" << png << QByteArray("bmp");
    QTest::newRow("upper-case extension") << "/a/pic.BMP" << png << QByteArray("bmp");
    QTest::newRow("png extension, bmp filter") << "/a/pic.png" << bmp << QByteArray("png");
    QTest::newRow("no extension") << "/a/pic" << bmp << QByteArray("bmp");
    QTest::newRow("unknown extension") << "/a/pic.data" << bmp << QByteArray("bmp");
    // Only the file name counts: the ".bmp" belongs to the folder, so the PNG filter decides.
    QTest::newRow("dot in the folder only") << "/a.bmp/pic" << png << QByteArray("png");
    QTest::newRow("all files") << "/a/pic" << all << QByteArray("png");
    QTest::newRow("all files, known extension") << "/a/pic.bmp" << all << QByteArray("bmp");
  }
  void formatOfName() {
    QFETCH(QString, path);
    QFETCH(QString, filter);
    QFETCH(QByteArray, format);
    QCOMPARE(CanvasFileFormat(path, filter), format);
  }

  void savedPictureReadsBack_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("png") << "pic.png"
                         << "PNG Image (*.png)" << QByteArray("png");
    QTest::newRow("bmp by extension") << "pic.bmp"
                                      << "PNG Image (*.png)" << QByteArray("bmp");
    // "img" is no known picture extension, so the name is kept and the filter picks the format.
    QTest::newRow("bmp by filter") << "pic.img"
                                   << "BMP Image (*.bmp)" << QByteArray("bmp");
    QTest::newRow("ppm by extension") << "pic.ppm"
                                      << "All Files (*)" << QByteArray("ppm");
  }
  void savedPictureReadsBack() {
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(QByteArray, written);
    QTemporaryDir dir;
    DrawCanvas();
    QString path = dir.filePath(name);
    QVERIFY(SaveCanvas(*CanvasBitmap, path, CanvasFileFormat(path, filter)));
    auto [picture, format] = ReadPicture(path);
    QCOMPARE(format, written);
    // An exact comparison, which works because png, bmp and ppm keep every pixel; a JPEG row would
    // fail here.
    QCOMPARE(picture, *CanvasBitmap);
    // Nothing left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
  }

  void failedSaveKeepsTheOldFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("no such folder") << "missing/pic.png" << QByteArray("png") << false;
    QTest::newRow("no such format") << "old.png" << QByteArray("no-such-format") << false;
    QTest::newRow("read-only folder") << "old.png" << QByteArray("png") << true;
    // The target name is that of a directory, which the test creates before it saves.
    QTest::newRow("a folder in the way") << "folder" << QByteArray("png") << false;
  }
  void failedSaveKeepsTheOldFile() {
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(bool, readOnly);
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("folder");
    const QByteArray old = "the old file's bytes";
    QFile file(dir.filePath("old.png"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(old);
    file.close();
    // Taken after the setup and compared at the end, hidden entries included, so a temporary file
    // left by a failed save is noticed.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden);
    QFile folder(dir.path());
    if (readOnly) {
      folder.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
      // Permissions do not bind every user, root for one. If the probe file can be created, the
      // save would succeed too, so the row is skipped after the folder is made writable again.
      QFile probe(dir.filePath("probe"));
      if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        folder.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner);
        QSKIP("this user writes in read-only folders");
      }
    }
    DrawCanvas();
    bool saved = SaveCanvas(*CanvasBitmap, dir.filePath(name), format);
    // Restored before the checks, because a failing QVERIFY leaves the function at once and
    // QTemporaryDir could not empty a read-only folder.
    folder.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!saved);
    QCOMPARE(FileBytes(dir.filePath("old.png")), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
  }

  // An empty filter keeps the one the dialog starts with. "written" is the name expected on disk:
  // "pic" gains the chosen filter's extension, while "pic.data" keeps its own.
  void saveThroughTheDialog_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png") << "pic.png"
                         << ""
                         << "pic.png" << QByteArray("png");
    QTest::newRow("default suffix") << "pic"
                                    << ""
                                    << "pic.png" << QByteArray("png");
    QTest::newRow("extension") << "pic.bmp"
                               << ""
                               << "pic.bmp" << QByteArray("bmp");
    QTest::newRow("filter") << "pic"
                            << "BMP Image (*.bmp)"
                            << "pic.bmp" << QByteArray("bmp");
    QTest::newRow("filter, unknown extension") << "pic.data"
                                               << "BMP Image (*.bmp)"
                                               << "pic.data" << QByteArray("bmp");
  }
  void saveThroughTheDialog() {
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    QFETCH(QByteArray, format);
    QTemporaryDir dir;
    DrawCanvas();
    // A snapshot for the comparison: the file must hold the canvas as it was when the command was
    // chosen, not the white one painted while the dialog is open.
    const QImage chosen = *CanvasBitmap;
    QString offered;
    AnswerFileDialog([&](QFileDialog* dialog) {
      offered = dialog->selectedNameFilter();
      if (!filter.isEmpty()) {
        // As the user's choice in the list does.
        dialog->selectNameFilter(filter);
        // selectNameFilter sends no signal by itself, so whatever listens for the user's choice
        // would not hear of it.
        emit dialog->filterSelected(filter);
      }
      // Typed after the filter is set, since Qt's dialog can rewrite the extension in the field
      // when the filter changes.
      Type(dialog, dir.filePath(typed));
      // The timer's script drawing on while the dialog is open.
      CanvasBitmap->fill(qRgb(255, 255, 255));
      // accept() is protected in QFileDialog but public in QDialog; being virtual, the file
      // dialog's own version still runs.
      static_cast<QDialog*>(dialog)->accept();  // as its Save button does
    });
    // Returns only when the dialog is closed, by which time the handler above has run and the file
    // can be read.
    Main->mFileSaveCanvasAs->trigger();
    QCOMPARE(offered, QString("PNG Image (*.png)"));
    auto [picture, read] = ReadPicture(dir.filePath(written));
    QCOMPARE(read, format);
    QCOMPARE(picture, chosen);
  }

  void dialogShowsTheFailure() {
    QTemporaryDir dir;
    DrawCanvas();
    AnswerFileDialog([&](QFileDialog* dialog) {
      Type(dialog, dir.filePath("missing/pic.png"));
      static_cast<QDialog*>(dialog)->accept();  // as its Save button does
    });
    // Both answers are armed before the trigger: the file dialog comes first, then the error box,
    // and the call does not return between them.
    DialogAnswer answer;
    AnswerDialogs(&answer, QMessageBox::Ok);
    Main->mFileSaveCanvasAs->trigger();
    QCOMPARE(answer.seen, 1);
    QCOMPARE(answer.text, QString("Failed to save the file"));
    QCOMPARE(answer.caption, QString("Error"));
    QCOMPARE(answer.icon, QMessageBox::Critical);
  }

  void examplesListsTheShippedOnes() {
    QStringList shown;
    // The menu shows the names without their extension, so it is added back for the comparison
    // with the folder.
    for (QAction* action : Main->mHelpExamples->actions()) shown << action->text() + ".mox";
    QCOMPARE(shown, ExampleFiles());
    // Spelled out because an empty folder and an empty menu would also compare equal.
    for (const char* name : {"animation", "drawing", "game", "hello", "sketch"})
      QVERIFY(shown.contains(QString(name) + ".mox"));
  }

  void exampleOpensAsANewText_data() {
    QTest::addColumn<QString>("name");
    // One row per file, so an example added to the folder is tested without a change here.
    for (const QString& file : ExampleFiles()) QTest::newRow(qPrintable(file)) << file;
  }
  void exampleOpensAsANewText() {
    QFETCH(QString, name);
    // The reference is read with LoadFile into a separate editor, so both texts have gone through
    // an editor before they are compared.
    TCodeEditor loaded;
    QVERIFY(LoadFile(&loaded, QString(MOX_EXAMPLES_DIR "/") + name));
    QAction* item = nullptr;
    for (QAction* action : Main->mHelpExamples->actions())
      if (action->text() + ".mox" == name) item = action;
    QVERIFY(item);
    item->trigger();
    TCodeEditor* editor = Main->ActiveEditor();
    QVERIFY(editor);
    QCOMPARE(editor->Text(), loaded.Text());
    QVERIFY(!editor->Text().empty());
    QVERIFY(!editor->Modified());
    // No file name is kept, so the text counts as a new one and is not tied to the shipped
    // example.
    QVERIFY(editor->FileName.isEmpty());
    QCOMPARE(editor->windowTitle(), QString("New File"));
    // Not modified, so it closes without asking.
    QVERIFY(editor->FormCloseQuery());
  }

  void clearConsoleIsClear_data() {
    QTest::addColumn<bool>("byKey");
    QTest::newRow("menu") << false;
    QTest::newRow("Ctrl+Shift+L") << true;
  }
  void clearConsoleIsClear() {
    QFETCH(bool, byKey);
    ConsoleWrite("some output\nmore\n");
    // The "clear" command sets the standard: its result is recorded instead of assuming that a
    // cleared console is an empty string.
    RunScriptText("clear", false);
    const std::string cleared = ConsoleText();
    ConsoleWrite("some output\nmore\n");
    // Makes sure there is something to clear, or the final comparison would hold even if the
    // command did nothing.
    QVERIFY(ConsoleText() != cleared);
    if (byKey) {
      Main->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(Main));
      // The key is pressed in the console's own editor, so the shortcut has to work while that
      // widget has the focus.
      ConsoleForm->mCode->setFocus();
      QTest::keyClick(ConsoleForm->mCode, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    } else {
      Main->mViewClearConsole->trigger();
    }
    QCOMPARE(ConsoleText(), cleared);
  }
};

QTEST_MAIN(TestFileHelpMenus)
#include "tst_file_help_menus.moc"
