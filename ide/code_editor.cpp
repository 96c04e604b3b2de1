/*
 * Runs an editing window in which each block of mCode's document is one source line. File bytes
 * pass through MoxSourceToText and LoadText into blocks, and go back through Text and
 * MoxTextToSource when saved. A change of the text reaches mCodeChange, which sets the modified
 * flag and drops the error mark; a move of the caret reaches UpdateMarks, which builds all
 * highlights anew from the caret, errorLine_ and pausedLine_. Breakpoints are cursors in the
 * document, turned into line numbers only when somebody asks.
 */
#include "code_editor.h"

#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>

#include "bytes.h"
#include "find_bar.h"
#include "fonts.h"
#include "highlighter.h"
#include "save_bytes.h"

TCodeEdit::TCodeEdit(TCodeEditor* editor) : TGutteredEdit(editor), editor_(editor) {}

int TCodeEdit::LineMarks(int line) const {
  // The marks are bits, so a line can carry a breakpoint and the paused arrow together.
  return (editor_->HasBreakpoint(line) ? kBreakpoint : 0) |
         (editor_->PausedLine() == line ? kPaused : 0);
}

void TCodeEdit::keyPressEvent(QKeyEvent* event) {
  // Taken with any modifier, so Shift+Enter also starts a new block; the base class would put a
  // line separator inside the current one, and Text would not see a line end there.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    editor_->mCodeKeyDown();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

TCodeEditor::TCodeEditor(QWidget* parent) : TChildForm(parent), mCode(new TCodeEdit(this)) {
  setObjectName("CodeEditor");
  // An accepted close destroys the editor and its text with it, which is why closeEvent has to ask
  // first.
  setAttribute(Qt::WA_DeleteOnClose);
  mCode->setObjectName("mCode");
  mCode->setFont(MoxFixedFont());
  mCode->setLineWrapMode(QPlainTextEdit::NoWrap);
  mCode->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mCode->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mCode->setTabChangesFocus(false);
  // Comes after setFont, because the distance is a fixed number of pixels measured with the font
  // in place at this moment.
  mCode->setTabStopDistance(mCode->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 8);
  FindBar = new TFindBar(mCode);
  FindBar->hide();
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(mCode);
  layout->addWidget(FindBar);
  // The window hands its focus to the text, not to the box around it.
  box->setFocusProxy(mCode);
  setWidget(box);
  resize(435, 300);
  connect(mCode, &QPlainTextEdit::textChanged, this, &TCodeEditor::mCodeChange);
  connect(mCode, &QPlainTextEdit::cursorPositionChanged, this, &TCodeEditor::UpdateMarks);
  connect(mCode, &TGutteredEdit::gutterPressed, this, &TCodeEditor::ToggleBreakpoint);
  // The breakpoints' cursors move with the text; the lines they stand at are found again.
  connect(mCode->document(), &QTextDocument::contentsChange, this,
          [this] { breakpointLinesKnown_ = false; });
  new TMoxHighlighter(mCode->document());
  UpdateMarks();
  UpdateCaption(this);
}

std::string TCodeEditor::Text() const {
  // Block by block, with CR LF between lines: the plain-text export would turn a
  // no-break space into a space.
  std::string text;
  for (QTextBlock block = mCode->document()->begin(); block.isValid(); block = block.next()) {
    // The break goes before each block but the first, so a last empty block still leaves its CR
    // LF: the blocks "a" and "" give "a" and one CR LF.
    if (block != mCode->document()->begin()) text += "\r\n";
    text += MoxTextToBytes(block.text());
  }
  return text;
}

void TCodeEditor::mCodeChange() {
  // LoadText sets loading_ around its own change, so that filling the editor does not count as an
  // edit.
  if (!loading_) modified_ = true;
  ClearErrorLine();
  UpdateCaption(this);
}

void TCodeEditor::ClearErrorLine() {
  if (errorLine_ < 0) return;
  errorLine_ = -1;
  UpdateMarks();
}

void TCodeEditor::ShowErrorLine(int line) {
  QTextDocument* document = mCode->document();
  QTextBlock block = document->findBlockByNumber(std::clamp(line, 0, document->blockCount() - 1));
  errorLine_ = block.blockNumber();
  mCode->setTextCursor(QTextCursor(block));  // marks the lines through UpdateMarks
  // Needed besides the signal: a caret that already stands at this place does not move, and
  // cursorPositionChanged is then not sent.
  UpdateMarks();
  mCode->ensureCursorVisible();
}

QColor MoxErrorLineColor() {
  return QColor(255, 210, 210);
}

QColor MoxPausedLineColor() {
  return QColor(255, 238, 160);
}

void TCodeEditor::ToggleBreakpoint(int line) {
  QTextDocument* document = mCode->document();
  const QTextBlock block = document->findBlockByNumber(line);
  if (!block.isValid()) return;
  const auto before = breakpoints_.size();
  // Joining lines can leave several cursors in one block. All of them go at once, and only when
  // none was there is a new one added, so one click always changes the state of the line.
  breakpoints_.removeIf([&](const QTextCursor& at) { return at.block() == block; });
  if (breakpoints_.size() == before) breakpoints_.append(QTextCursor(block));
  breakpointLinesKnown_ = false;
  mCode->UpdateGutterMarks();
}

const std::vector<int>& TCodeEditor::BreakpointLines() const {
  if (!breakpointLinesKnown_) {
    breakpointLines_.clear();
    for (const QTextCursor& at : breakpoints_) breakpointLines_.push_back(at.blockNumber());
    std::sort(breakpointLines_.begin(), breakpointLines_.end());
    breakpointLines_.erase(std::unique(breakpointLines_.begin(), breakpointLines_.end()),
                           breakpointLines_.end());
    breakpointLinesKnown_ = true;
  }
  return breakpointLines_;
}

bool TCodeEditor::HasBreakpoint(int line) const {
  const std::vector<int>& lines = BreakpointLines();
  return std::binary_search(lines.begin(), lines.end(), line);
}

void TCodeEditor::ShowPausedLine(int line) {
  // Set before the caret moves, because that move already runs UpdateMarks. Unlike a breakpoint
  // this is a plain number and does not follow its line through edits; a negative one removes the
  // mark and leaves the caret alone.
  pausedLine_ = line;
  if (line >= 0) {
    QTextBlock block = mCode->document()->findBlockByNumber(line);
    if (block.isValid()) mCode->setTextCursor(QTextCursor(block));
    mCode->ensureCursorVisible();
  }
  UpdateMarks();
  mCode->UpdateGutterMarks();
}

void TCodeEditor::UpdateMarks() {
  auto line = [](const QTextBlock& block, const QColor& colour) {
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(block);
    mark.format.setBackground(colour);
    // The cursor selects nothing; with this property the background still covers the whole width
    // of its line.
    mark.format.setProperty(QTextFormat::FullWidthSelection, true);
    return mark;
  };
  QList<QTextEdit::ExtraSelection> marks;
  const QTextCursor caret = mCode->textCursor();
  QTextDocument* document = mCode->document();
  marks << line(caret.block(), QColor(0xee, 0xf2, 0xfa));
  if (errorLine_ >= 0) marks << line(document->findBlockByNumber(errorLine_), MoxErrorLineColor());
  if (pausedLine_ >= 0) marks << line(document->findBlockByNumber(pausedLine_), MoxPausedLineColor());
  // The bracket after the caret, else the one before it, and its partner.
  for (int at : {caret.position(), caret.position() - 1}) {
    // At the very start of the text there is no character before the caret.
    if (at < 0) continue;
    const int partner = MoxMatchingBracket(document, at);
    if (partner < 0) continue;
    for (int position : {at, partner}) {
      QTextEdit::ExtraSelection mark;
      mark.cursor = QTextCursor(document);
      mark.cursor.setPosition(position);
      mark.cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
      mark.format.setBackground(QColor(0xc8, 0xe6, 0xc8));
      mark.format.setFontWeight(QFont::Bold);
      marks << mark;
    }
    // One pair is enough: a match after the caret keeps the bracket before it from being looked
    // at.
    break;
  }
  mCode->setExtraSelections(marks);
}

void TCodeEditor::mCodeKeyDown() {
  QTextCursor cursor = mCode->textCursor();
  // The line where the selection starts, not the caret's own, because the insertion below replaces
  // the selection and continues from there.
  QString line = mCode->document()->findBlock(cursor.selectionStart()).text();
  qsizetype blanks = 0;
  while (blanks < line.size() && QString(" \t\v\f").contains(line.at(blanks))) ++blanks;
  if (blanks > 0) PendingIndent = line.left(blanks);
  cursor.beginEditBlock();
  cursor.insertText("\n");
  if (!PendingIndent.isEmpty()) {
    QString indent;
    indent.swap(PendingIndent);  // taken out before it is inserted
    cursor.insertText(indent);
  }
  // The document joins typing to an insertion that ends an edit block, so that one Undo
  // would take back what is typed next with the line break. A step of another kind at the
  // end keeps them apart.
  cursor.setBlockFormat(cursor.blockFormat());
  cursor.endEditBlock();
  mCode->setTextCursor(cursor);
  mCode->ensureCursorVisible();
}

void TCodeEditor::closeEvent(QCloseEvent* event) {
  if (FormCloseQuery())
    event->accept();
  else
    event->ignore();
}

// Yes means that the changes may be lost. No is the default button, so pressing Enter without
// reading keeps the window open.
bool TCodeEditor::FormCloseQuery() {
  if (!modified_) return true;
  QMessageBox box(QMessageBox::Warning, "Modified File",
                  "The file has been modified. If you continue you will lose your changes. "
                  "Continue?",
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

// Each CR, LF or CR LF becomes one CR LF, and a last line without an end gets one. "a", CR, "b",
// LF, LF, "c" turns into the four lines "a", "b", an empty one and "c"; empty input stays empty.
std::string MoxSourceToText(std::string_view fileBytes) {
  std::size_t zero = fileBytes.find('\0');
  if (zero != std::string_view::npos) fileBytes = fileBytes.substr(0, zero);
  std::string text;
  std::size_t start = 0;
  for (std::size_t i = 0; i < fileBytes.size(); ++i) {
    char c = fileBytes[i];
    if (c != '\r' && c != '\n') continue;
    text.append(fileBytes.substr(start, i - start)).append("\r\n");
    // Skips the LF of a CR LF pair, which would otherwise count as another, empty line.
    if (c == '\r' && i + 1 < fileBytes.size() && fileBytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < fileBytes.size()) text.append(fileBytes.substr(start)).append("\r\n");
  return text;
}

std::string MoxTextToSource(std::string_view text) {
  std::string source(text);
  // An empty text stays empty, so a new editor saves as a file of zero bytes rather than one blank
  // line.
  if (!source.empty() && !(source.size() >= 2 && source.compare(source.size() - 2, 2, "\r\n") == 0))
    source += "\r\n";
  return source;
}

void LoadText(TCodeEditor* editor, std::string_view bytes) {
  std::string text = MoxSourceToText(bytes);
  // The widget keeps lines: each CR LF of the text becomes a block boundary, so a text
  // that ends in CR LF ends with an empty block, as a memo shows it.
  QString shown;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    shown += MoxBytesToText(std::string_view(text).substr(start, end - start)) + QChar('\n');
  shown += MoxBytesToText(std::string_view(text).substr(start));
  editor->loading_ = true;
  // Sends textChanged before it returns, so loading_ must be set around this call. It also clears
  // the undo history, and Undo cannot bring back the former text.
  editor->mCode->setPlainText(shown);
  editor->loading_ = false;
  editor->modified_ = false;
  // mCodeChange has set the caption during the load, but from the old modified flag.
  UpdateCaption(editor);
}

bool LoadFile(TCodeEditor* editor, const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return false;
  // Only after the whole file has been read without error, so a failure changes nothing; and
  // before LoadText, which builds the caption from this name.
  editor->FileName = path;
  LoadText(editor, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  return true;
}

bool SaveFile(TCodeEditor* editor, const QString& path) {
  // Straight into the file when its folder allows no temporary file: a script kept in
  // such a folder must still be savable.
  if (!MoxSaveBytes(path, MoxTextToSource(editor->Text()), MoxSaveFallback::kDirectWrite))
    return false;
  // State changes only once the bytes are written. The editor then belongs to the new path, so
  // saving under another name also renames the window.
  editor->modified_ = false;
  editor->FileName = path;
  UpdateCaption(editor);
  return true;
}

void UpdateCaption(TCodeEditor* editor) {
  QString caption = editor->FileName.isEmpty() ? QString("New File") : editor->FileName;
  if (editor->Modified()) caption += "*";
  editor->setWindowTitle(caption);
}
