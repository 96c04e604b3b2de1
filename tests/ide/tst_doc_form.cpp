// The documentation window: one instance, tabs choosing pages, read-only texts.
#include "doc_form.h"
#include "moxpad_fixture.h"

// Opens the documentation window through the help action and checks its lifetime, its tabs and its
// read-only pages. The global DocForm tells whether a window exists: a second trigger must bring
// back the same object, and a trigger after closing must make a new one at the first page.
class TestDocForm : public QObject {
  Q_OBJECT
  TDocForm* Doc() { return qobject_cast<TDocForm*>(DocForm); }

 private slots:
  void init() { StartMoxPad(); }
  void cleanup() { StopMoxPad(); }

  void oneWindowAtATime() {
    QVERIFY(!DocForm);
    Main->mHelpDocumentations->trigger();
    QVERIFY(Doc());
    TDocForm* first = Doc();
    // Another window is made active first, so the second trigger has to bring the documentation
    // back to the front.
    Main->mdiArea->setActiveSubWindow(ConsoleForm);
    Main->mHelpDocumentations->trigger();
    QCOMPARE(Doc(), first);
    QCOMPARE(Main->mdiArea->currentSubWindow(), static_cast<QMdiSubWindow*>(first));
    QCOMPARE(first->windowTitle(), QString("Documentation"));
    first->close();
    // The closed window goes away once events are processed, so the check is repeated until the
    // pointer is null.
    QTRY_VERIFY(!DocForm);
    Main->mHelpDocumentations->trigger();
    QVERIFY(Doc() && Doc()->Notebook1->currentIndex() == 0);
  }

  void tabsChoosePages() {
    Main->mHelpDocumentations->trigger();
    TDocForm* doc = Doc();
    QStringList tabs;
    for (int i = 0; i < doc->TabSet1->count(); ++i) tabs << doc->TabSet1->tabText(i);
    QCOMPARE(tabs,
             QStringList({"MOX Syntax", "Standard MOX Functions", "MoxPad Specific Functions"}));
    QCOMPARE(doc->TabSet1->shape(), QTabBar::RoundedSouth);
    QCOMPARE(doc->Notebook1->currentWidget(), static_cast<QWidget*>(doc->Memo1));
    doc->TabSet1->setCurrentIndex(2);
    QCOMPARE(doc->Notebook1->currentWidget(), static_cast<QWidget*>(doc->Memo3));
    QVERIFY(doc->Memo3->toPlainText().startsWith("MoxPad Specific functions\n---"));
    QVERIFY(doc->Memo2->toPlainText().startsWith("Standard MOX functions\n---"));
    QVERIFY(doc->Memo1->toPlainText().startsWith("MOX Syntax\n----------\n"));
  }

  void pagesAreReadOnly() {
    Main->mHelpDocumentations->trigger();
    TDocForm* doc = Doc();
    QString before = doc->Memo1->toPlainText();
    doc->Memo1->setFocus();
    // Typing and deleting are both tried, since a page that accepted either would differ from the
    // text saved before.
    QTest::keyClicks(doc->Memo1, "typed");
    QTest::keyClick(doc->Memo1, Qt::Key_Delete);
    QCOMPARE(doc->Memo1->toPlainText(), before);
    QVERIFY(doc->Memo1->isReadOnly());
    QCOMPARE(doc->Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
  }
};

QTEST_MAIN(TestDocForm)
#include "tst_doc_form.moc"
