// List natives: "count", "index", "indexof", "filter", "list", "append", "slice", "subst",
// "concat", "foreach", "lmap" and "split". A list is a text read like the words of a
// command (substituting as it is read) and written back with brace quoting.
#include <string>

#include "forms.h"
#include "natives.h"
#include "work_poll.h"

namespace {

MoxListPtr ReadList(MoxRuntime* runtime, const MoxValue* text) {
  return MoxRuntime::SubstituteToList(runtime, text);
}

MoxValuePtr Quoted(const MoxList* list) {
  return MoxList::ToText(list, true);
}

// The quoted text of a list made here, which keeps the items as what it reads as: the
// next list function to read it takes them instead of reading it.
MoxValuePtr QuotedKeeping(MoxListPtr list) {
  MoxValuePtr text = Quoted(list.get());
  MoxKeepListItems(text.get(), std::move(list));
  return text;
}

// The loop variable of "foreach", assigned as a local on every pass. The variable found
// last is assigned directly while no variable has been created here or in the root since
// (the name then finds it again), and no watch code or callback could see the assignment.
class LoopVariable {
 public:
  LoopVariable(MoxRuntime* runtime, std::string_view name) : runtime_(runtime), name_(name) {}
  void Assign(const MoxValue* value) {
    const MoxEnv* env = runtime_->env;
    if (var_ && env->stamp == envStamp_ && runtime_->rootEnv->stamp == rootStamp_ &&
        !var_->watch && !runtime_->callbacks.varAssign) {
      if (var_->value)
        MoxValue::Share(var_->value.get(), value);
      else
        var_->value = MoxValue::Clone(value);
      return;
    }
    var_ = MoxRuntime::AssignVariable(runtime_, name_, value, MoxAssignMode::LocalOnly);
    envStamp_ = runtime_->env->stamp;
    rootStamp_ = runtime_->rootEnv->stamp;
  }

 private:
  MoxRuntime* runtime_;
  std::string_view name_;
  MoxVar* var_ = nullptr;
  uint64_t envStamp_ = 0, rootStamp_ = 0;
};

}  // namespace

// count LIST: the number of items.
MOX_NATIVE(MoxNativeCount) {
  if (argc == 0) return MoxValue::FromInteger(0);
  if (const MoxList* items = MoxListItems(runtime, argv[0]))
    return MoxValue::FromInteger(MoxList::Count(items));
  return MoxValue::FromInteger(MoxList::Count(ReadList(runtime, argv[0]).get()));
}

// index LIST INDEX: the item, unquoted.
MOX_NATIVE(MoxNativeIndex) {
  if (argc < 2) return nullptr;
  if (const MoxList* items = MoxListItems(runtime, argv[0]))
    return MoxValue::Clone(MoxList::At(items, MoxArgPosition(argv[1])));
  MoxListPtr list = ReadList(runtime, argv[0]);
  return MoxValue::Clone(MoxList::At(list.get(), MoxArgPosition(argv[1])));
}

// indexof LIST VALUE: the index of the first item equal to the value.
MOX_NATIVE(MoxNativeIndexOf) {
  if (argc < 2) return nullptr;
  MoxListPtr list = ReadList(runtime, argv[0]);
  std::string_view wanted = MoxValue::TextView(argv[1]);
  MoxWorkPoll poll(runtime);
  for (uint32_t i = 0; i < MoxList::Count(list.get()) && !poll.Step(); ++i)
    if (MoxValue::TextView(list->items[i]) == wanted) return MoxValue::FromInteger(i);
  return nullptr;
}

// filter [NAME] LIST EXPRESSION: the items for which the expression is true. After an
// error no further item passes (every later expression fails), but the loop goes on.
MOX_NATIVE(MoxNativeFilter) {
  if (argc == 0) return nullptr;
  if (argc == 1) return MoxValue::Clone(argv[0]);
  bool named = argc >= 3;
  std::string_view name = named ? MoxArgText(argc, argv, 0) : std::string_view("x");
  MoxListPtr list = ReadList(runtime, argv[named ? 1 : 0]);
  const MoxValue* expression = argv[named ? 2 : 1];
  MoxListPtr kept = MoxList::Create();
  for (uint32_t i = 0; i < MoxList::Count(list.get()) && !runtime->env->breakRun; ++i) {
    if (MoxRuntime::CheckInterrupt(runtime)) break;
    MoxRuntime::AssignVariable(runtime, name, list->items[i], MoxAssignMode::LocalOnly);
    MoxValuePtr truth = MoxRuntime::EvaluateExpression(runtime, expression);
    if (MoxValue::ToBoolean(truth.get()))
      MoxList::Append(kept.get(), MoxValue::Clone(list->items[i]));
  }
  return QuotedKeeping(std::move(kept));
}

// list VALUES...: a list of the arguments.
MOX_NATIVE(MoxNativeList) {
  (void)runtime;
  if (argc == 0) return nullptr;
  MoxListPtr list = MoxList::Create();
  for (uint32_t i = 0; i < argc; ++i) MoxList::Append(list.get(), MoxValue::Clone(argv[i]));
  return QuotedKeeping(std::move(list));
}

// append ["global"] NAME VALUES...: appends the values to the variable's list. The list is
// read with ordinary visibility; "global" only decides where the result is stored.
MOX_NATIVE(MoxNativeAppend) {
  if (argc < 2) return nullptr;
  bool global = MoxArgText(argc, argv, 0) == "global";
  if (global && argc < 3) return nullptr;
  uint32_t first = global ? 1 : 0;
  std::string_view name = MoxArgText(argc, argv, first);
  if (!global) {
    if (MoxValuePtr text = MoxAppendInPlace(runtime, name, argc - first - 1, argv + first + 1))
      return text;
  }
  MoxListPtr list = ReadList(runtime, MoxRuntime::LookupVariable(runtime, name));
  for (uint32_t i = first + 1; i < argc; ++i) MoxList::Append(list.get(), MoxValue::Clone(argv[i]));
  MoxValuePtr text = Quoted(list.get());
  // The items stay with the text, for the next append to this variable to add to them.
  MoxKeepListItems(text.get(), std::move(list));
  MoxRuntime::AssignVariable(runtime, name, text.get(),
                             global ? MoxAssignMode::Global : MoxAssignMode::Visible);
  return text;
}

// slice LIST FROM [TO]: the items from FROM up to, not including, TO.
MOX_NATIVE(MoxNativeSlice) {
  if (argc == 0) return nullptr;
  if (argc == 1) return MoxValue::Clone(argv[0]);
  int64_t from = MoxValue::ToInteger(argv[1]);
  if (from < 0) from = 0;
  MoxListPtr list = ReadList(runtime, argv[0]);
  int64_t count = MoxList::Count(list.get());
  int64_t to = argc > 2 ? MoxValue::ToInteger(argv[2]) : count;
  if (to > count) to = count;
  if (to < from) to = from;
  MoxListPtr part = MoxList::Create();
  for (int64_t i = from; i < to; ++i)
    MoxList::Append(part.get(), MoxValue::Clone(list->items[static_cast<uint32_t>(i)]));
  return QuotedKeeping(std::move(part));
}

// subst TEXT: the text's words substituted and joined by spaces.
MOX_NATIVE(MoxNativeSubst) {
  if (argc == 0) return nullptr;
  return MoxRuntime::SubstituteToText(runtime, argv[0]);
}

// concat LISTS...: each list written back as text, run together without separators.
MOX_NATIVE(MoxNativeConcat) {
  if (argc == 0) return nullptr;
  MoxValuePtr result = MoxValue::FromBytes(nullptr, 0);
  for (uint32_t i = 0; i < argc; ++i) {
    MoxListPtr list = ReadList(runtime, argv[i]);
    if (runtime->errorState != MoxErrorState::None) break;  // interrupted while reading
    MoxValuePtr text = Quoted(list.get());
    MoxValue::AppendValue(result.get(), text.get());
  }
  return result;
}

// foreach [NAME] LIST CODE: runs the code for each item; returns the list of the
// non-empty results.
MOX_NATIVE(MoxNativeForeach) {
  if (argc < 2) return nullptr;
  const bool keep = !runtime->resultDropped;  // no list of results for a caller that drops it
  bool named = argc >= 3;
  std::string_view name = named ? MoxArgText(argc, argv, 0) : std::string_view("i");
  const MoxValue* code = argv[named ? 2 : 1];
  MoxListPtr results = MoxList::Create();
  // The kept items of the list text live as long as the text, which is held here.
  MoxValuePtr text = MoxValue::Clone(argv[named ? 1 : 0]);
  const MoxList* items = MoxListItems(runtime, text.get());
  MoxListPtr read;
  if (!items) {
    read = ReadList(runtime, text.get());
    items = read.get();
  }
  LoopVariable variable(runtime, name);
  MoxRepeatedCode body{code, keep};
  for (uint32_t i = 0; i < MoxList::Count(items); ++i) {
    if (MoxRuntime::CheckInterrupt(runtime)) break;
    variable.Assign(items->items[i]);
    MoxValuePtr result = body.Run(runtime);
    if (keep && MoxValue::Length(result.get()) > 0)
      MoxList::Append(results.get(), std::move(result));
    if (runtime->env->breakRun || runtime->errorState != MoxErrorState::None) break;
  }
  return keep ? Quoted(results.get()) : nullptr;
}

// lmap LIST NAMES...: assigns the items to the variables in order; missing items give
// empty variables.
MOX_NATIVE(MoxNativeLmap) {
  if (argc < 2) return nullptr;
  MoxListPtr list = ReadList(runtime, argv[0]);
  for (uint32_t k = 1; k < argc; ++k)
    MoxRuntime::AssignVariable(runtime, MoxArgText(argc, argv, k), MoxList::At(list.get(), k - 1),
                               MoxAssignMode::Visible);
  return nullptr;
}

// split TEXT [SEPARATORS]: the pieces between separator bytes (a space by default).
MOX_NATIVE(MoxNativeSplit) {
  if (argc == 0) return nullptr;
  std::string_view separators = argc > 1 ? MoxArgText(argc, argv, 1) : std::string_view(" ");
  if (separators.empty()) return MoxValue::Clone(argv[0]);
  std::string_view text = MoxValue::TextView(argv[0]);
  bool separator[256] = {};
  for (char byte : separators) separator[static_cast<unsigned char>(byte)] = true;
  MoxListPtr pieces = MoxList::Create();
  std::size_t start = 0;
  MoxWorkPoll poll(runtime);
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !separator[static_cast<unsigned char>(text[i])]) continue;
    if (poll.Step()) return nullptr;
    MoxList::Append(pieces.get(), MoxValue::FromText(text.substr(start, i - start)));
    start = i + 1;
  }
  return QuotedKeeping(std::move(pieces));
}
