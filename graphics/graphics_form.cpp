#include "graphics_form.h"

#include <QCoreApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ide_functions.h"
#include "keys.h"
#include "main_window.h"
#include "scripting.h"

std::string KeyHandlerCode, CharHandlerCode, DownHandlerCode, UpHandlerCode, MotionHandlerCode;

void MoxFitCanvas(int width, int height) {
  if (CanvasBitmap->width() == width && CanvasBitmap->height() == height) return;
  QImage resized(width, height, QImage::Format_RGB32);
  resized.fill(Qt::white);
  if (!CanvasBitmap->isNull()) {
    QPainter painter(&resized);
    painter.drawImage(0, 0, *CanvasBitmap);
  }
  *CanvasBitmap = std::move(resized);
}

void InvalidateCanvas() {
  if (auto* form = qobject_cast<TGraphicsForm*>(GraphicsForm)) form->pbScr->update();
}

TGraphicsForm* ShowGraphicsForm() {
  if (!GraphicsForm) {
    auto* form = new TGraphicsForm;
    GraphicsForm = form;
    Main->AddChild(form);
  }
  return qobject_cast<TGraphicsForm*>(GraphicsForm);
}

namespace {

void RunEvent(const std::string& code,
              std::initializer_list<std::pair<const char*, std::string>> vars) {
  if (code.empty()) return;
  for (const auto& [name, value] : vars) SetGlobalText(name, value);
  RunHandler(code);
}

}  // namespace

TPaintBox::TPaintBox(TGraphicsForm* form) : QWidget(form) {
  setObjectName("pbScr");
  setMouseTracking(true);  // motion without buttons too
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBox::paintEvent(QPaintEvent*) {
  MoxFitCanvas(width(), height());
  QPainter painter(this);
  painter.drawImage(0, 0, *CanvasBitmap);
}

void TPaintBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  QPoint p = event->position().toPoint();
  RunEvent(DownHandlerCode, {{"x", std::to_string(p.x())}, {"y", std::to_string(p.y())}});
}

// The second press of a double click is a press too.
void TPaintBox::mouseDoubleClickEvent(QMouseEvent* event) {
  mousePressEvent(event);
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  QPoint p = event->position().toPoint();
  RunEvent(UpHandlerCode, {{"x", std::to_string(p.x())}, {"y", std::to_string(p.y())}});
}

void TPaintBox::mouseMoveEvent(QMouseEvent* event) {
  QPoint p = event->position().toPoint();
  RunEvent(MotionHandlerCode, {{"x", std::to_string(p.x())}, {"y", std::to_string(p.y())}});
}

void TCanvasPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // Panel1Resize: once now, with the old canvas size, and once more when MoxPad is idle.
  RunHandler(SizeHandlerCode);
  if (Main) Main->CanvasResized = true;
}

TGraphicsForm::TGraphicsForm(QWidget* parent)
    : TChildForm(parent), Panel1(new TCanvasPanel(this)), pbScr(new TPaintBox(this)) {
  setObjectName("GraphicsForm");
  setWindowTitle("Graphics");
  setAttribute(Qt::WA_DeleteOnClose);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setLineWidth(2);
  auto* layout = new QVBoxLayout(Panel1);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pbScr);
  pbScr->setParent(Panel1);
  layout->addWidget(pbScr);
  setWidget(Panel1);
  // The canvas takes the keyboard whenever the window is activated.
  pbScr->setFocusPolicy(Qt::StrongFocus);
  Panel1->setFocusProxy(pbScr);
  pbScr->installEventFilter(this);
  resize(572, 414);
}

namespace {

// The menu bar starts its Alt navigation when the shortcut override of a lone Alt reaches
// its window unclaimed, and then eats the release. On the canvas Alt is a key for scripts:
// claimed here, both its events reach the key code, while Alt+letter stays the shortcut
// of its menu.
bool ClaimsAlt(QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride) return false;
  int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_Alt && key != Qt::Key_Meta) return false;
  event->accept();
  return true;
}

}  // namespace

bool TGraphicsForm::eventFilter(QObject* watched, QEvent* event) {
  // The sub-window also watches its own widget: take the keys of the canvas only once.
  if (watched == pbScr && ClaimsAlt(event)) return true;
  if (watched == pbScr &&
      (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    auto* key = static_cast<QKeyEvent*>(event);
    bool pressed = event->type() == QEvent::KeyPress;
    // X11 repeats a held key as release-press pairs: only the presses count.
    if (!pressed && key->isAutoRepeat()) return false;
    std::string code =
        std::to_string(heldKeys_.Report(key->nativeScanCode(), MoxVirtualKey(*key), pressed));
    RunEvent(KeyHandlerCode, {{"code", code}, {"pressed", pressed ? "1" : "0"}});
    if (pressed) {
      std::string character = MoxTypedCharacter(*key);
      if (!character.empty()) RunEvent(CharHandlerCode, {{"character", character}});
    }
  }
  return TChildForm::eventFilter(watched, event);
}

TGraphicsForm::~TGraphicsForm() {
  // FormClose: the bitmap and the event code stay.
  if (GraphicsForm == this) GraphicsForm = nullptr;
}

void TGraphicsForm::SizeCanvas(int width, int height) {
  if (isMaximized() || isMinimized()) showNormal();
  // The frame is what the window has around the paint box, measured, not assumed.
  for (int attempt = 0; attempt < 3; ++attempt) {
    Panel1->layout()->activate();
    QSize frame = size() - pbScr->size();
    if (pbScr->size() == QSize(width, height)) return;
    resize(width + frame.width(), height + frame.height());
  }
}
