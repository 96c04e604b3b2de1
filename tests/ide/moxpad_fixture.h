// A MoxPad of its own for each test: the main window with its console, as the entry point
// builds them, and helpers that answer modal dialogs.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "code_editor.h"
#include "console_form.h"
#include "main_window.h"
#include "scripting.h"

inline void StartMoxPad(std::vector<std::string> arguments = {}) {
  Main = new TMain(std::move(arguments));
  ConsoleForm = new TConsoleForm;
  Main->AddChild(ConsoleForm);
  Main->show();
}

inline void StopMoxPad() {
  delete Main;
  Main = nullptr;
  ConsoleForm = nullptr;
}

// Evaluates code in MainRuntime at function level and gives the result's bytes.
inline std::string EvalInMain(const std::string& code) {
  MoxValuePtr result = MoxRuntime::Evaluate(MainRuntime, code.c_str(), 0, 1);
  return std::string(MoxValue::Data(result.get()), MoxValue::Length(result.get()));
}

// File > New: the new editor, the current child, holding `text`.
inline TCodeEditor* NewEditor(const QString& text = QString()) {
  Main->mFileNew->trigger();
  TCodeEditor* editor = Main->ActiveEditor();
  if (!text.isEmpty()) editor->mCode->setPlainText(text);
  return editor;
}

// Writes the bytes into the file at `path`; gives the path.
inline QString WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  return path;
}

inline std::string ConsoleText() {
  return ConsoleForm->mCode->toPlainText().toStdString();
}

// Answers the next modal dialog with `button` once it shows, and remembers its text.
// The watch ends with that one answer.
struct DialogAnswer {
  QString text;
  QString caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int seen = 0;
};

inline void AnswerDialogs(DialogAnswer* answer, QMessageBox::StandardButton button) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  auto seen = std::make_shared<QPointer<QMessageBox>>();
  QObject::connect(timer, &QTimer::timeout, [answer, button, timer, seen] {
    QMessageBox* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (!box && widget->isVisible()) box = qobject_cast<QMessageBox*>(widget);
    // Answer on the second sight: a box may be found while it is still being shown, before
    // its own event loop runs, and closing it then would leave that loop waiting.
    if (!box || *seen != box) {
      *seen = box;
      return;
    }
    answer->text = box->text();
    answer->caption = box->windowTitle();
    answer->icon = box->icon();
    ++answer->seen;
    timer->stop();
    timer->deleteLater();
    box->done(button);
  });
  timer->start();
}
