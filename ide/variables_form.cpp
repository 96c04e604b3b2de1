/*
 * Turns the environments of a run into table rows and keeps the rows current. Variables are copied
 * into row lists whose values share the variables' bytes, the rows are compared with a snapshot
 * taken at the previous pause to mark changes, and the model then either resets the view or
 * repaints only the rows that differ. The debugger's pause signal captures frames and snapshots,
 * and a timer rereads the chosen frame until the run resumes. The frames must be stored before a
 * snapshot is made or a frame is shown, because both read them.
 */
#include "variables_form.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "bytes.h"
#include "code_editor.h"
#include "main_window.h"
#include "scripting.h"

namespace {

const QChar kLineBreakSymbol(0x23CE);
const QChar kEllipsis(0x2026);

// The view borrows the value's bytes, so it must not outlive the value or a change to it.
std::string_view BytesOf(const MoxValue* value) {
  return {MoxValue::Data(value), MoxValue::Length(value)};
}

// Lengths are compared before the buffers are touched because a caption's value is null: it reads
// as length 0, and the function returns before either pointer is followed.
bool SameBytes(const MoxValue* a, const MoxValue* b) {
  const uint32_t length = MoxValue::Length(a);
  if (length != MoxValue::Length(b)) return false;
  // Unchanged variables still share their bytes with what was shown: no need to read them.
  if (length == 0 || a->buffer == b->buffer) return true;
  return std::memcmp(MoxValue::Data(a), MoxValue::Data(b), length) == 0;
}

// The text of a value with the control characters as their pictures, line breaks too on
// `oneLine` (CR LF as one) and tabs and LF kept otherwise; at most `limit` characters,
// then "…". Only as many bytes are read as can make that many characters: a value may be
// megabytes long.
QString ShownText(std::string_view bytes, int limit, bool oneLine) {
  // UTF-8 takes at most 4 bytes a character, and one character beyond the limit is enough to tell
  // that there is more: a limit of 80 reads at most 81 * 4 = 324 bytes.
  const std::size_t enough = (static_cast<std::size_t>(limit) + 1) * 4;
  std::string_view start = bytes.substr(0, enough);
  bool cut = start.size() < bytes.size();
  // A character the cut went through would show as stray bytes.
  if (cut) start.remove_suffix(MoxIncompleteUtf8Tail(start));
  const QString text = MoxBytesToText(start);
  QString shown;
  shown.reserve(std::min<qsizetype>(text.size(), limit + 1));
  // The loop may append one unit more than the limit; that extra unit is how the check after the
  // loop knows that text was left over.
  for (qsizetype i = 0; i < text.size() && shown.size() <= limit; ++i) {
    const char16_t c = text[i].unicode();
    if (c == '\r' || c == '\n') {
      shown += oneLine ? kLineBreakSymbol : QChar('\n');
      // Skips the LF of a CR LF pair, which would otherwise show as a second break. A lone CR
      // still counts as a break of its own.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c < 0x20 && (oneLine || c != '\t')) {
      // Unicode's control pictures follow the order of the control codes, so ESC (0x1B) becomes
      // U+241B and, on one line, a tab (0x09) becomes U+2409.
      shown += QChar(0x2400 + c);
    } else if (c == 0x7f) {
      // DEL lies outside that run of codes; its picture has a place of its own.
      shown += QChar(0x2421);
    } else {
      shown += text[i];
    }
  }
  if (shown.size() > limit) {
    cut = true;
    qsizetype keep = limit;
    // Never cuts between the two halves of a surrogate pair: with a limit of 80 and a high
    // surrogate at index 79, only 79 units are kept.
    if (keep > 0 && shown[keep - 1].isHighSurrogate()) --keep;
    shown.truncate(keep);
  }
  if (cut) shown += kEllipsis;
  return shown;
}

// Appends one group in the order of env.vars. The rows hold clones, so they stay readable after
// the variable itself is changed or dropped.
void AddGroup(std::vector<MoxVariableRow>* rows, const MoxEnv& env, int depth) {
  const std::size_t count = env.vars.size();
  const std::size_t shown = std::min<std::size_t>(count, kMoxShownVariables);
  for (std::size_t i = 0; i < shown; ++i) {
    const MoxVar& var = *env.vars[i];
    rows->push_back({true, depth, var.name, MoxValue::Clone(var.value.get()), false});
  }
  // The limit applies to each group on its own: 5003 variables give 5000 rows and the caption "… 3
  // more".
  if (count > shown)
    rows->push_back({false, depth, "… " + std::to_string(count - shown) + " more", nullptr, false});
}

// The table, with its Copy Value item: its context menu, and Ctrl+C, which it takes before
// the main window's Edit > Copy could claim the key as that item's shortcut.
class TValueTable : public QTableView {
 public:
  TValueTable() : copyValue(new QAction("Copy Value", this)) {
    copyValue->setObjectName("CopyValue");
    copyValue->setShortcut(QKeySequence::Copy);
    copyValue->setShortcutContext(Qt::WidgetShortcut);
    addAction(copyValue);
    setContextMenuPolicy(Qt::ActionsContextMenu);
  }

  QAction* const copyValue;

 protected:
  bool event(QEvent* event) override {
    // Accepting the override makes Qt deliver Ctrl+C as an ordinary key press instead of matching
    // it against shortcuts, so the key arrives in keyPressEvent below.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
      event->accept();
      return true;
    }
    return QTableView::event(event);
  }
  // The base class would answer Ctrl+C by copying the cell's displayed text, which is shortened;
  // triggering the action copies the full value instead.
  void keyPressEvent(QKeyEvent* event) override {
    if (!event->matches(QKeySequence::Copy)) return QTableView::keyPressEvent(event);
    copyValue->trigger();
    event->accept();
  }
};

}  // namespace

QString MoxShortValueText(std::string_view bytes, int limit) {
  return ShownText(bytes, limit, true);
}

// The text is cut before it is escaped, so the limit counts the value's own characters and no HTML
// entity is split. Escaping keeps markup inside a value from being rendered.
QString MoxValueToolTip(std::string_view bytes, int limit) {
  // Rich text, so that the tip wraps a long line instead of running off the screen.
  return "<p style=\"white-space:pre-wrap\">" + ShownText(bytes, limit, false).toHtmlEscaped() +
         "</p>";
}

std::vector<MoxVariableRow> MoxVariableRows(const MoxEnv* frame, int depth, const MoxEnv* root) {
  std::vector<MoxVariableRow> rows;
  // A null frame (nothing is paused) adds no group, and neither does the root, whose variables
  // follow under the caption anyway.
  if (frame && frame != root) AddGroup(&rows, *frame, depth);
  rows.push_back({false, 0, "globals", nullptr, false});
  if (root) AddGroup(&rows, *root, 0);
  return rows;
}

void MoxMarkChangedRows(std::vector<MoxVariableRow>* rows, const MoxShownValues& before) {
  for (MoxVariableRow& row : *rows) {
    if (!row.variable) continue;
    const auto found = before.find({row.depth, row.name});
    // A variable missing from the earlier snapshot counts as changed, so new variables are marked
    // too.
    row.changed = found == before.end() || !SameBytes(found->second.get(), row.value.get());
  }
}

// With three frames listed innermost first, index 0 has depth 3 and index 2 has depth 1. When the
// innermost call returns, the outermost frame is at index 1 of 2 and still has depth 1. The index
// must be within the stack.
int MoxFrameDepth(const std::vector<MoxStackEntry>& stack, std::size_t index, const MoxEnv* root) {
  // Counted from the outside, a frame keeps its depth while calls come and go inside it.
  return stack[index].env == root ? 0 : static_cast<int>(stack.size() - index);
}

MoxShownValues MoxShownValuesOf(const std::vector<MoxStackEntry>& stack, const MoxEnv* root) {
  MoxShownValues values;
  // Uses AddGroup so that the snapshot obeys the same limit as the table. Keying by depth keeps
  // equal names apart in recursive calls.
  auto add = [&values](const MoxEnv* env, int depth) {
    std::vector<MoxVariableRow> rows;
    AddGroup(&rows, *env, depth);
    for (MoxVariableRow& row : rows)
      if (row.variable) values[{depth, std::move(row.name)}] = std::move(row.value);
  };
  for (std::size_t i = 0; i < stack.size(); ++i)
    if (stack[i].env && stack[i].env != root) add(stack[i].env, MoxFrameDepth(stack, i, root));
  if (root) add(root, 0);
  return values;
}

// The table's rows, each value's text made only when the view shows it.
class TVariablesModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent) const override {
    // Rows have no children, so a valid parent must report none; otherwise the flat table would
    // look like a tree.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 2; }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? "Name" : "Value";
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    const MoxVariableRow* row = Row(index.row());
    // Captions get no flags at all, which greys them and keeps the user from selecting them.
    return row && row->variable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    const MoxVariableRow* row = Row(index.row());
    if (!row) return {};
    const bool value = index.column() == 1;
    switch (role) {
      case Qt::DisplayRole:
        if (!value) return MoxBytesToText(row->name);
        return row->variable ? MoxShortValueText(BytesOf(row->value.get())) : QString();
      case Qt::ToolTipRole:
        if (value && row->variable) return MoxValueToolTip(BytesOf(row->value.get()));
        return {};
      case Qt::FontRole:
        if (row->changed || !row->variable) {
          QFont font;
          font.setBold(row->changed);
          font.setItalic(!row->variable);
          return font;
        }
        return {};
      case Qt::BackgroundRole:
        return row->changed ? QVariant(QColor(255, 246, 180)) : QVariant();
      case Qt::ForegroundRole:  // dark on the light mark, whatever the theme
        return row->changed ? QVariant(QColor(Qt::black)) : QVariant();
      default:
        return {};
    }
  }

  // Gives null for a row out of range, including the -1 of an invalid index, which callers rely on
  // when nothing is current. The pointer is good only until the next Show.
  const MoxVariableRow* Row(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? &rows_[static_cast<std::size_t>(row)]
                                                            : nullptr;
  }

  // Shows the rows; true when they are other rows than before, not only other values (the
  // view then forgets its current row).
  bool Show(std::vector<MoxVariableRow> rows) {
    if (!SameLayout(rows)) {
      beginResetModel();
      rows_ = std::move(rows);
      endResetModel();
      return true;
    }
    // The layouts match here, so both lists have the same length and order. One range spans every
    // difference: if rows 2 and 7 differ, rows 2 to 7 are repainted.
    int first = -1, last = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].changed == rows_[i].changed &&
          SameBytes(rows[i].value.get(), rows_[i].value.get()))
        continue;
      if (first < 0) first = static_cast<int>(i);
      last = static_cast<int>(i);
    }
    // The new rows must be in place before the signal, because the view answers it by asking
    // data() for them.
    rows_ = std::move(rows);
    if (first >= 0) emit dataChanged(index(first, 0), index(last, 1));
    return false;
  }

 private:
  // Compares lengths as well as rows. A caption's text is its name, so "… 3 more" turning into "…
  // 4 more" also counts as another layout.
  bool SameLayout(const std::vector<MoxVariableRow>& rows) const {
    return std::equal(rows.begin(), rows.end(), rows_.begin(), rows_.end(),
                      [](const MoxVariableRow& a, const MoxVariableRow& b) {
                        return a.variable == b.variable && a.depth == b.depth && a.name == b.name;
                      });
  }

  std::vector<MoxVariableRow> rows_;
};

// CopyValue is taken from Table, so Table must stay declared before it in the class: members are
// initialized in declaration order.
TVariablesForm::TVariablesForm(QWidget* parent)
    : TChildForm(parent),
      Splitter(new QSplitter(Qt::Vertical)),
      Stack(new QListWidget),
      Table(new TValueTable),
      CopyValue(static_cast<TValueTable*>(Table)->copyValue),
      model_(new TVariablesModel(this)),
      pausedTimer_(new QTimer(this)) {
  setObjectName("VariablesForm");
  setWindowTitle("Variables");
  // Closing frees the window; the next View > Variables makes a new one.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(320, 300);
  Stack->setObjectName("Stack");
  Table->setObjectName("Table");
  Table->setModel(model_);
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setSelectionMode(QAbstractItemView::SingleSelection);
  Table->setWordWrap(false);
  Table->setShowGrid(false);
  Table->verticalHeader()->hide();
  Table->horizontalHeader()->setStretchLastSection(true);
  Table->setColumnWidth(0, 100);
  connect(CopyValue, &QAction::triggered, this, &TVariablesForm::CopyValueClick);
  Splitter->addWidget(Stack);
  Splitter->addWidget(Table);
  Splitter->setSizes({80, 220});
  setWidget(Splitter);
  // Moving through the stack only switches the variables shown; a click or an activation also
  // brings up the source line.
  connect(Stack, &QListWidget::currentRowChanged, this, &TVariablesForm::StackChange);
  connect(Stack, &QListWidget::itemClicked, this, &TVariablesForm::StackClick);
  connect(Stack, &QListWidget::itemActivated, this, &TVariablesForm::StackClick);
  // No idle time comes while a run is paused (it waits in a loop of its own), yet the
  // console may set variables meanwhile.
  pausedTimer_->setInterval(300);
  connect(pausedTimer_, &QTimer::timeout, this, [this] {
    if (isVisible()) Refresh();
  });
  if (Debugger) {
    connect(Debugger, &TDebugger::paused, this, &TVariablesForm::DebuggerPaused);
    connect(Debugger, &TDebugger::resumed, this, &TVariablesForm::DebuggerResumed);
    connect(Debugger, &QObject::destroyed, this, &TVariablesForm::Forget);
  }
  Refresh();
}

TVariablesForm::~TVariablesForm() {
  // Clears the global pointer only if it still refers to this window, so that another window
  // registered there is left alone.
  if (VariablesForm == this) VariablesForm = nullptr;
}

void TVariablesForm::Refresh() {
  if (Debugger && Debugger->Paused()) {
    if (!pauseShown_)
      DebuggerPaused();  // opened during the pause
    else
      ShowFrame(Stack->currentRow());
    return;
  }
  // The stack list is rebuilt only on leaving a pause or on first use, so repeated refreshes leave
  // it untouched. The rows built next carry no change marks.
  if (pauseShown_ || Stack->count() == 0) ShowNotPaused();
  ShowRows(MoxVariableRows(nullptr, 0, MainRuntime ? MainRuntime->rootEnv : nullptr));
}

void TVariablesForm::DebuggerPaused() {
  const MoxEnv* root = MainRuntime ? MainRuntime->rootEnv : nullptr;
  frames_ = Debugger->Stack();
  pauseShown_ = true;
  // The previous pause's snapshot moves to before_ as this one replaces it, so a third pause is
  // compared with the second. On the first pause before_ stays empty and nothing is marked.
  before_ = std::exchange(shown_, MoxShownValuesOf(frames_, root));
  {
    // Filling the list would emit currentRowChanged and show a frame while the list is half built;
    // the explicit ShowFrame below does it once.
    const QSignalBlocker quiet(Stack);
    Stack->clear();
    for (const MoxStackEntry& entry : frames_) {
      const QString function = entry.function.isEmpty() ? "(top level)" : entry.function;
      const QString line =
          entry.editor ? QString("(line %1)").arg(entry.line + 1) : QString("(no source)");
      Stack->addItem(function + "  " + line);
    }
    Stack->setCurrentRow(0);
  }
  ShowFrame(0);
  pausedTimer_->start();
}

void TVariablesForm::DebuggerResumed() {
  pausedTimer_->stop();
  Refresh();
}

void TVariablesForm::ShowNotPaused() {
  pauseShown_ = false;
  // With no frames, ShowFrame and StackClick, which check the row against this list's size, ignore
  // the placeholder item.
  frames_.clear();
  const QSignalBlocker quiet(Stack);
  Stack->clear();
  auto* item = new QListWidgetItem("(not paused)", Stack);
  item->setFlags(Qt::NoItemFlags);
}

void TVariablesForm::ShowFrame(int row) {
  // The row is -1 when the list has no current item.
  if (row < 0 || row >= static_cast<int>(frames_.size())) return;
  const MoxEnv* root = MainRuntime ? MainRuntime->rootEnv : nullptr;
  const auto index = static_cast<std::size_t>(row);
  std::vector<MoxVariableRow> rows =
      MoxVariableRows(frames_[index].env, MoxFrameDepth(frames_, index, root), root);
  if (before_) MoxMarkChangedRows(&rows, *before_);
  ShowRows(std::move(rows));
}

void TVariablesForm::ShowRows(std::vector<MoxVariableRow> rows) {
  // New rows keep the variable that was current, when it is still there.
  const MoxVariableRow* current = model_->Row(Table->currentIndex().row());
  const int column = std::max(Table->currentIndex().column(), 0);
  std::optional<MoxVariablePlace> kept;
  // Copied out before Show, which replaces the rows that `current` points into.
  if (current && current->variable) kept.emplace(current->depth, current->name);
  // Without a reset the view keeps its current cell by itself, so there is nothing to restore.
  if (!model_->Show(std::move(rows)) || !kept) return;
  for (int i = 0; i < model_->rowCount({}); ++i) {
    const MoxVariableRow* row = model_->Row(i);
    // Depth is part of the match: choosing another frame keeps a current global, which has depth
    // 0, but not a local of depth 3.
    if (row->variable && row->depth == kept->first && row->name == kept->second) {
      Table->setCurrentIndex(model_->index(i, column));
      return;
    }
  }
}

void TVariablesForm::StackChange(int row) {
  ShowFrame(row);
}

void TVariablesForm::StackClick(QListWidgetItem* item) {
  const int row = Stack->row(item);
  if (row < 0 || row >= static_cast<int>(frames_.size()) || !Main) return;
  const MoxStackEntry& entry = frames_[static_cast<std::size_t>(row)];
  TCodeEditor* editor = entry.editor;
  if (!editor) return;
  const QTextBlock block = editor->mCode->document()->findBlockByNumber(entry.line);
  Main->ShowEditor(editor);
  // The caret only: the paused line's mark stays where the run waits.
  if (block.isValid()) editor->mCode->setTextCursor(QTextCursor(block));
  editor->mCode->ensureCursorVisible();
}

QString TVariablesForm::CurrentValueText() const {
  const MoxVariableRow* row = model_->Row(Table->currentIndex().row());
  return row && row->variable ? MoxBytesToText(BytesOf(row->value.get())) : QString();
}

void TVariablesForm::CopyValueClick() {
  const MoxVariableRow* row = model_->Row(Table->currentIndex().row());
  // A caption leaves the clipboard as it is, while a variable with an empty value does replace its
  // contents.
  if (row && row->variable) QGuiApplication::clipboard()->setText(CurrentValueText());
}

void TVariablesForm::Forget() {
  // The timer stops first so that no later tick refreshes the table and takes hold of values
  // again.
  pausedTimer_->stop();
  frames_.clear();
  before_.reset();
  shown_.reset();
  // The table's rows hold clones as well, so they have to go along with the snapshots.
  model_->Show({});
}
