// The find bar's layout in a code editor: usable at the window's designed size, with and
// without the replace row, wider when the window is; the order Tab walks it in.
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QToolButton>

#include "code_editor.h"
#include "find_bar.h"
#include "moxpad_fixture.h"

namespace {

constexpr int kFieldWidth = 100;  // the least width a field may have

enum class TWindow { Designed, Wider, Maximised, DesignedAfterMaximised };

// The bar's controls that are shown, each as it is laid out in the bar.
QList<QWidget*> ShownControls(TFindBar* bar) {
  QList<QWidget*> shown;
  for (QWidget* widget : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (widget->isVisibleTo(bar)) shown << widget;
  return shown;
}

QString Name(const QWidget* widget) {
  return widget ? widget->objectName() : QString("none");
}

// Lets the posted layout requests run: the bar changes its height as it lays its rows out.
void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace

Q_DECLARE_METATYPE(TWindow)

class TestFindBar : public QObject {
  Q_OBJECT
  // A new editor with the bar opened for Find or Replace, in a window of the given kind.
  TFindBar* OpenBar(bool replace, TWindow window) {
    TCodeEditor* editor = NewEditor("alpha beta\nalpha");
    Main->AppIdle();
    if (window == TWindow::Maximised || window == TWindow::DesignedAfterMaximised)
      editor->showMaximized();
    if (window == TWindow::Wider) editor->resize(673, 372);
    (replace ? Main->mEditReplace : Main->mEditFind)->trigger();
    Settle();
    if (window == TWindow::DesignedAfterMaximised) {
      editor->showNormal();
      editor->resize(435, 300);
      Settle();
    }
    return editor->FindBar;
  }

 private slots:
  void init() {
    StartMoxPad();
    // Room for a window wider than the designed sizes when it is maximised.
    Main->resize(1024, 740);
  }
  void cleanup() { StopMoxPad(); }

  void fitsTheWindow_data() {
    QTest::addColumn<bool>("replace");
    QTest::addColumn<TWindow>("window");
    const std::pair<const char*, TWindow> windows[] = {
        {"designed size", TWindow::Designed},
        {"673 x 372", TWindow::Wider},
        {"maximised", TWindow::Maximised},
        {"designed size after maximised", TWindow::DesignedAfterMaximised}};
    for (const auto& [name, window] : windows) {
      QTest::addRow("find, %s", name) << false << window;
      QTest::addRow("replace, %s", name) << true << window;
    }
  }
  void fitsTheWindow() {
    QFETCH(bool, replace);
    QFETCH(TWindow, window);
    TFindBar* bar = OpenBar(replace, window);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->ReplaceEdit->isVisible(), replace);
    TCodeEditor* editor = Main->ActiveEditor();
    QCOMPARE(editor->FindBar, bar);
    // The bar lies inside the window's box, below a text that still shows some lines.
    QWidget* box = bar->parentWidget();
    QVERIFY(box->rect().contains(bar->geometry()));
    QVERIFY(editor->mCode->viewport()->height() >= 5 * editor->mCode->fontMetrics().height());
    for (QLineEdit* field : {bar->FindEdit, bar->ReplaceEdit}) {
      if (!field->isVisible()) continue;
      QVERIFY2(field->width() >= kFieldWidth,
               qPrintable(QString("%1 is %2 px wide").arg(Name(field)).arg(field->width())));
    }
    const QList<QWidget*> shown = ShownControls(bar);
    for (QWidget* widget : shown) {
      QSize hint = widget->sizeHint();
      QRect place = widget->geometry();
      bool editField = qobject_cast<QLineEdit*>(widget) != nullptr;
      // A field may be narrower than it would like, never lower; the rest need their hint.
      QVERIFY2((editField || place.width() >= hint.width()) && place.height() >= hint.height(),
               qPrintable(QString("%1 is %2x%3, wants %4x%5")
                              .arg(Name(widget))
                              .arg(place.width())
                              .arg(place.height())
                              .arg(hint.width())
                              .arg(hint.height())));
      QVERIFY2(bar->rect().contains(place), qPrintable(Name(widget) + " lies outside the bar"));
      for (QWidget* other : shown)
        QVERIFY2(other == widget || !place.intersects(other->geometry()),
                 qPrintable(Name(widget) + " overlaps " + Name(other)));
    }
  }

  void growsWithTheWindow_data() {
    QTest::addColumn<bool>("replace");
    QTest::newRow("find") << false;
    QTest::newRow("replace") << true;
  }
  void growsWithTheWindow() {
    QFETCH(bool, replace);
    TFindBar* bar = OpenBar(replace, TWindow::Designed);
    int designedField = bar->FindEdit->width();
    int designedHeight = bar->height();
    int designedWidth = bar->width();
    auto* editor = Main->ActiveEditor();
    editor->showMaximized();
    Settle();
    QVERIFY(bar->FindEdit->width() > designedField);
    QCOMPARE(bar->ReplaceEdit->isVisible(), replace);
    if (replace) QCOMPARE(bar->ReplaceEdit->width(), bar->FindEdit->width());
    // With room for them the options go up beside the find field, and the bar takes a row
    // less of the text.
    QCOMPARE(bar->MatchCase->geometry().center().y(), bar->FindEdit->geometry().center().y());
    QVERIFY(bar->height() < designedHeight);
    // The close button stays at the right end.
    QVERIFY(bar->width() - bar->CloseButton->geometry().right() < 10);
    // The bar, laid out wide, still lets the window shrink back to its designed size.
    QVERIFY(bar->minimumSizeHint().width() <= designedWidth);
    editor->showNormal();
    editor->resize(900, 300);
    Settle();
    QVERIFY(editor->minimumSizeHint().width() <= 435);
  }

  void tabWalksFindReplaceOptionsButtons_data() {
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("find") << false << QStringList{"FindEdit",   "MatchCase",      "WholeWords",
                                                  "NextButton", "PreviousButton", "CloseButton"};
    QTest::newRow("replace") << true
                             << QStringList{"FindEdit",      "ReplaceEdit",      "MatchCase",
                                            "WholeWords",    "NextButton",       "PreviousButton",
                                            "ReplaceButton", "ReplaceAllButton", "CloseButton"};
  }
  void tabWalksFindReplaceOptionsButtons() {
    QFETCH(bool, replace);
    QFETCH(QStringList, order);
    TFindBar* bar = OpenBar(replace, TWindow::Designed);
    QCOMPARE(Name(Main->focusWidget()), QString("FindEdit"));
    // Tab goes round within the bar, Shift+Tab the other way: the text would keep a Tab
    // for itself.
    QStringList forwards, backwards;
    for (int i = 0; i < order.size(); ++i) {
      forwards << Name(Main->focusWidget());
      QTest::keyClick(Main->focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(forwards, order);
    QCOMPARE(Name(Main->focusWidget()), QString("FindEdit"));
    for (int i = 0; i < order.size(); ++i) {
      QTest::keyClick(Main->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      backwards.prepend(Name(Main->focusWidget()));
    }
    QCOMPARE(backwards, order);
    QVERIFY(bar->isVisible());
  }

  void theKeyboardWorksTheButtons() {
    TFindBar* bar = OpenBar(false, TWindow::Designed);
    TCodeEditor* editor = Main->ActiveEditor();
    QTest::keyClicks(bar->FindEdit, "alpha");
    QCOMPARE(editor->mCode->textCursor().selectionStart(), 0);
    for (int i = 0; i < 10 && Main->focusWidget() != bar->NextButton; ++i)
      QTest::keyClick(Main->focusWidget(), Qt::Key_Tab);
    QCOMPARE(Main->focusWidget(), bar->NextButton);
    QTest::keyClick(bar->NextButton, Qt::Key_Space);
    QCOMPARE(editor->mCode->textCursor().selectionStart(), 11);
    // Escape closes the bar from a button as from the field.
    QTest::keyClick(bar->NextButton, Qt::Key_Escape);
    QVERIFY(bar->isHidden());
    QCOMPARE(Main->focusWidget(), editor->mCode);
    // A click leaves the focus where it was.
    Main->mEditFind->trigger();
    QTest::mouseClick(bar->NextButton, Qt::LeftButton);
    QCOMPARE(Main->focusWidget(), bar->FindEdit);
  }
};

QTEST_MAIN(TestFindBar)
#include "tst_find_bar.moc"
