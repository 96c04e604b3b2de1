// The graphics window: shows CanvasBitmap unscaled and turns input into event code.
#pragma once

#include <QFrame>
#include <QWidget>

#include "child_form.h"
#include "keys.h"

class TGraphicsForm;

// The paint box: the canvas's pixels are its pixels.
class TPaintBox : public QWidget {
  Q_OBJECT
 public:
  explicit TPaintBox(TGraphicsForm* form);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The panel around the paint box, with its 2-pixel sunken border.
class TCanvasPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TCanvasPanel(QWidget* parent) : QFrame(parent) {}

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

class TGraphicsForm : public TChildForm {
  Q_OBJECT
 public:
  explicit TGraphicsForm(QWidget* parent = nullptr);
  ~TGraphicsForm() override;

  TCanvasPanel* Panel1;
  TPaintBox* pbScr;

  // Sizes the window so that the paint box is exactly width x height pixels.
  void SizeCanvas(int width, int height);

 protected:
  // Key preview: the window sees every key of its controls first.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MoxHeldKeys heldKeys_;
};

// Asks for a repaint of the paint box later, when the graphics window is open.
void InvalidateCanvas();
// The graphics window, created and shown if there is none.
TGraphicsForm* ShowGraphicsForm();
// Paints: resizes CanvasBitmap to `width` x `height` when it differs, keeping its content
// at the top-left corner over white.
void MoxFitCanvas(int width, int height);
