// List natives: "count", "index", "indexof", "filter", "list", "append", "slice", "subst",
// "concat", "foreach", "lmap" and "split". A list is a text read like the words of a
// command (substituting as it is read) and written back with brace quoting.
#include <string>

#include "forms.h"
#include "natives.h"
#include "work_poll.h"

// count LIST: the number of items.
MOX_NATIVE(MoxNativeCount) {
  if (argc == 0) return MoxValue::FromInteger(0);
  return MoxValue::FromInteger(MoxListReader(runtime, argv[0]).Count());
}

// index LIST INDEX: the item, unquoted.
MOX_NATIVE(MoxNativeIndex) {
  if (argc < 2) return nullptr;
  MoxListReader list(runtime, argv[0]);
  const uint32_t at = MoxArgPosition(argv[1]);
  return at < list.Count() ? list.Value(at) : nullptr;
}

// indexof LIST VALUE: the index of the first item equal to the value.
MOX_NATIVE(MoxNativeIndexOf) {
  if (argc < 2) return nullptr;
  MoxListReader list(runtime, argv[0]);
  std::string_view wanted = MoxValue::TextView(argv[1]);
  MoxWorkPoll poll(runtime);
  for (uint32_t i = 0; i < list.Count() && !poll.Step(); ++i) {
    std::string_view item = list.Bytes(i);
    if (item.substr(0, item.find('\0')) == wanted) return MoxValue::FromInteger(i);
  }
  return nullptr;
}

// filter [NAME] LIST EXPRESSION: the items for which the expression is true. After an
// error no further item passes (every later expression fails), but the loop goes on.
MOX_NATIVE(MoxNativeFilter) {
  if (argc == 0) return nullptr;
  if (argc == 1) return MoxValue::Clone(argv[0]);
  bool named = argc >= 3;
  std::string_view name = named ? MoxArgText(argc, argv, 0) : std::string_view("x");
  MoxListReader list(runtime, argv[named ? 1 : 0]);
  const MoxValue* expression = argv[named ? 2 : 1];
  MoxListWriter kept;
  for (uint32_t i = 0; i < list.Count() && !runtime->env->breakRun; ++i) {
    if (MoxRuntime::CheckInterrupt(runtime)) break;
    MoxValuePtr item = list.Value(i);
    MoxRuntime::AssignVariable(runtime, name, item.get(), MoxAssignMode::LocalOnly);
    MoxValuePtr truth = MoxRuntime::EvaluateExpression(runtime, expression);
    if (MoxValue::ToBoolean(truth.get())) kept.Add(item.get());
  }
  return kept.Finish();
}

// list VALUES...: a list of the arguments.
MOX_NATIVE(MoxNativeList) {
  (void)runtime;
  if (argc == 0) return nullptr;
  MoxListWriter list;
  for (uint32_t i = 0; i < argc; ++i) list.Add(argv[i]);
  return list.Finish();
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
  MoxListWriter list;
  {
    MoxListReader old(runtime, MoxRuntime::LookupVariable(runtime, name));
    for (uint32_t i = 0; i < old.Count(); ++i) list.Add(old.Bytes(i));
  }
  for (uint32_t i = first + 1; i < argc; ++i) list.Add(argv[i]);
  // The items stay with the text, for the next append to this variable to add to them.
  MoxValuePtr text = list.Finish();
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
  MoxListReader list(runtime, argv[0]);
  int64_t count = list.Count();
  int64_t to = argc > 2 ? MoxValue::ToInteger(argv[2]) : count;
  if (to > count) to = count;
  if (to < from) to = from;
  MoxListWriter part;
  MoxWorkPoll poll(runtime);
  for (int64_t i = from; i < to && !poll.Step(); ++i) part.Add(list.Bytes(static_cast<uint32_t>(i)));
  return part.Finish();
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
    MoxListReader list(runtime, argv[i]);
    if (runtime->errorState != MoxErrorState::None) break;  // interrupted while reading
    MoxListWriter text(false);
    MoxWorkPoll poll(runtime);
    for (uint32_t k = 0; k < list.Count() && !poll.Step(); ++k) text.Add(list.Bytes(k));
    MoxValuePtr written = text.Finish();
    MoxValue::AppendValue(result.get(), written.get());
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
  MoxListWriter results;
  // The items' runs are runs of the list text, which the reader holds.
  MoxListReader items(runtime, argv[named ? 1 : 0]);
  MoxLoopVariable variable(runtime, name);
  MoxRepeatedCode body{code, keep};
  for (uint32_t i = 0; i < items.Count(); ++i) {
    if (MoxRuntime::CheckInterrupt(runtime)) break;
    variable.Assign(items.Value(i).get());
    MoxValuePtr result = body.Run(runtime);
    if (keep && MoxValue::Length(result.get()) > 0) results.Add(result.get());
    if (runtime->env->breakRun || runtime->errorState != MoxErrorState::None) break;
  }
  return keep ? results.Finish() : nullptr;
}

// lmap LIST NAMES...: assigns the items to the variables in order; missing items give
// empty variables.
MOX_NATIVE(MoxNativeLmap) {
  if (argc < 2) return nullptr;
  MoxListReader list(runtime, argv[0]);
  for (uint32_t k = 1; k < argc; ++k) {
    MoxValuePtr item = k - 1 < list.Count() ? list.Value(k - 1) : nullptr;
    MoxRuntime::AssignVariable(runtime, MoxArgText(argc, argv, k), item.get(),
                               MoxAssignMode::Visible);
  }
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
  MoxListWriter pieces;
  std::size_t start = 0;
  MoxWorkPoll poll(runtime);
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !separator[static_cast<unsigned char>(text[i])]) continue;
    if (poll.Step()) return nullptr;
    pieces.Add(text.substr(start, i - start));
    start = i + 1;
  }
  return pieces.Finish();
}
