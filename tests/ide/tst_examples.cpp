// The example scripts run in MoxPad without an error and draw, with synthesised input
// where they need it. Each has a time budget, so a runaway example fails instead of
// hanging.
#include <QFile>

#include "graphics_form.h"
#include "moxpad_fixture.h"

#ifndef MOX_EXAMPLES_DIR
#error "MOX_EXAMPLES_DIR names the examples folder"
#endif

namespace {

// Runs the example scripts from the examples folder, each in a freshly started MoxPad, and judges
// them by the console text, the canvas pixels and the script's variables. RunExample loads and
// starts a script; the test then sends it mouse or key events, or spins the event loop so that its
// timer can fire. Script errors show up only as console text, so noError is called again after
// steps that run more script code.
int CountPixels(QRgb rgb) {
  int count = 0;
  for (int y = 0; y < CanvasBitmap->height(); ++y)
    for (int x = 0; x < CanvasBitmap->width(); ++x) count += CanvasBitmap->pixel(x, y) == rgb;
  return count;
}

void RunExample(const char* name) {
  QFile file(QString(MOX_EXAMPLES_DIR "/") + name);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QByteArray code = file.readAll();
  // Set before the script starts, so that the budget covers its run.
  MoxRuntime::SetBudget(MainRuntime, 5, 0);
  // noError searches the whole console, so only this example's output may be in it.
  ConsoleClear();
  RunScriptText(std::string_view(code.constData(), static_cast<std::size_t>(code.size())), false);
}

void Spin(int milliseconds) {
  // An event loop and not a sleep: the script's timer handler runs only while events are
  // processed.
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

class TestExamples : public QObject {
  Q_OBJECT
  TPaintBox* canvas() { return qobject_cast<TGraphicsForm*>(GraphicsForm)->pbScr; }
  void noError() {
    QVERIFY2(ConsoleText().find("MOX Error") == std::string::npos, ConsoleText().c_str());
  }

 private slots:
  void init() { StartMoxPad(); }
  void cleanup() {
    StopMoxPad();
    GraphicsForm = nullptr;
  }

  void drawing() {
    RunExample("drawing.mox");
    noError();
    QCOMPARE(CanvasBitmap->size(), QSize(320, 240));
    QVERIFY(CountPixels(qRgb(255, 255, 85)) > 100);  // the yellow sun
    QVERIFY(CountPixels(qRgb(0, 0, 0)) > 100);       // frame, text, underline
  }

  void sketch() {
    RunExample("sketch.mox");
    noError();
    QVERIFY(ConsoleText().find("Sketch:") != std::string::npos);
    QTest::mousePress(canvas(), Qt::LeftButton, {}, QPoint(10, 10));
    // Built by hand because a drag needs a move with the left button held: no button changed, the
    // left one down.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 50), canvas()->mapToGlobal(QPointF(100, 50)),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(canvas(), &move);
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, QPoint(100, 50));
    noError();
    QCOMPARE(CanvasBitmap->pixel(10, 10), qRgb(0, 0, 0));
    QCOMPARE(CanvasBitmap->pixel(100, 50), qRgb(0, 0, 0));
    QTest::keyClick(canvas(), Qt::Key_C);
    // The C key must wipe the whole sketch, so not a single black pixel may remain.
    QCOMPARE(CountPixels(qRgb(0, 0, 0)), 0);
  }

  void animation() {
    RunExample("animation.mox");
    noError();
    Spin(400);
    noError();
    QVERIFY(CountPixels(qRgb(170, 0, 0)) > 100);  // the ball
    std::string first = MoxValue::ToText(MoxRuntime::LookupVariable(MainRuntime, "bx"));
    Spin(200);
    // The position differs between two samples 200 ms apart, so the ball is still moving and was
    // not just drawn once.
    QVERIFY(first != MoxValue::ToText(MoxRuntime::LookupVariable(MainRuntime, "bx")));
    Main->mCodeStopTimer->trigger();
  }

  void game() {
    RunExample("game.mox");
    noError();
    int green = CountPixels(qRgb(85, 255, 85));
    // An exact count, 16 * 16 = 256, so nothing else on the canvas may use this green.
    QCOMPARE(green, 256);  // the 16 x 16 player
    QTest::keyClick(canvas(), Qt::Key_Right);
    noError();
    QCOMPARE(std::string(MoxValue::ToText(MoxRuntime::LookupVariable(MainRuntime, "px"))),
             std::string("118"));
    // The player now starts at x = 118, so its rightmost column is 118 + 15 = 133.
    QCOMPARE(CanvasBitmap->pixel(118 + 15, 115), qRgb(85, 255, 85));
  }
};

QTEST_MAIN(TestExamples)
#include "tst_examples.moc"
