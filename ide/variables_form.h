// The Variables window: a paused run's call stack, and the variables of the frame chosen
// there followed by the globals; while no run is paused, the globals alone.
#pragma once

#include <QString>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "child_form.h"
#include "debugger.h"
#include "mox.h"

class QAction;
class QListWidget;
class QListWidgetItem;
class QSplitter;
class QTableView;
class QTimer;
class TVariablesModel;

// The characters of a value shown on one line: `limit` of them at most, line breaks and
// other control bytes as visible symbols, then "…" when there is more.
QString MoxShortValueText(std::string_view bytes, int limit = 80);
// The value's text for a tool tip (rich text that wraps its lines), at most `limit`
// characters of it, then "…" when there is more.
QString MoxValueToolTip(std::string_view bytes, int limit = 4000);

// The rows a group of variables shows at most; a last row tells how many more there are.
constexpr int kMoxShownVariables = 5000;

// A variable's place in a paused run: its frame's depth, counted from the outermost frame
// (0 for the globals), and its name.
using MoxVariablePlace = std::pair<int, std::string>;
// The values a pause showed, by place; they share the variables' bytes.
using MoxShownValues = std::map<MoxVariablePlace, MoxValuePtr>;

// One row of the table: a variable, or a greyed caption (the globals' heading, the count
// of the rows left out).
struct MoxVariableRow {
  bool variable = true;
  int depth = 0;
  std::string name;   // the variable's name, or the caption
  MoxValuePtr value;  // shares the variable's bytes; null reads as empty
  bool changed = false;
};

// The table of a frame `depth` deep: its own variables, then the globals (once, when the
// frame is the root), each group in creation order.
std::vector<MoxVariableRow> MoxVariableRows(const MoxEnv* frame, int depth, const MoxEnv* root);
// Marks the variables whose bytes differ from those the same place held in `before`, or
// that had no place there.
void MoxMarkChangedRows(std::vector<MoxVariableRow>* rows, const MoxShownValues& before);
// Every variable of the paused run's frames (innermost first, as the debugger lists them).
MoxShownValues MoxShownValuesOf(const std::vector<MoxStackEntry>& stack, const MoxEnv* root);
// The depth that the frame at `index` of such a stack has.
int MoxFrameDepth(const std::vector<MoxStackEntry>& stack, std::size_t index, const MoxEnv* root);

class TVariablesForm : public TChildForm {
  Q_OBJECT
 public:
  explicit TVariablesForm(QWidget* parent = nullptr);
  ~TVariablesForm() override;

  QSplitter* Splitter;
  QListWidget* Stack;
  QTableView* Table;
  QAction* CopyValue;  // the table's context menu; Ctrl+C there

  // Shows the variables as they are now; changes nothing that has not changed.
  void Refresh();
  // The full text of the value in the table's current row, empty for a caption.
  QString CurrentValueText() const;

 public slots:
  void DebuggerPaused();
  void DebuggerResumed();
  void StackChange(int row);
  void StackClick(QListWidgetItem* item);
  void CopyValueClick();

 private:
  void ShowFrame(int row);
  void ShowNotPaused();
  // Shows new rows, keeping the current variable current.
  void ShowRows(std::vector<MoxVariableRow> rows);
  // Lets go of every value kept: the runtime goes right after the debugger.
  void Forget();

  TVariablesModel* model_;
  QTimer* pausedTimer_;
  bool pauseShown_ = false;               // the stack lists a pause's frames
  std::vector<MoxStackEntry> frames_;     // of the pause shown, else empty
  std::optional<MoxShownValues> before_;  // what the pause before the one shown showed
  std::optional<MoxShownValues> shown_;   // what the latest pause showed
};
