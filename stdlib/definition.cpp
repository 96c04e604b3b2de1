// Definition and reflection natives: "reflect", "func", "rename", "unusedname", "quote",
// "set" and "local".
#include <string>

#include "natives.h"

namespace {

MoxValuePtr QuotedNames(const std::vector<std::string_view>& names) {
  MoxListPtr list = MoxList::Create();
  for (std::string_view name : names) MoxList::Append(list.get(), MoxValue::FromText(name));
  return MoxList::ToText(list.get(), true);
}

void AddVariableNames(const MoxEnv* env, std::vector<std::string_view>& names) {
  for (const auto& var : env->vars) names.push_back(var->name);
}

// The environment "reflect this" and "reflect name" describe: the nearest one that runs
// code of its own (the root, a catcher or a function); "enveval" ones are passed over.
const MoxEnv* CodeOwner(const MoxRuntime* runtime) {
  const MoxEnv* env = runtime->env;
  while (env->parent && !env->catcherFor && !env->func) env = env->parent;
  return env;
}

MoxValuePtr ReflectThis(const MoxRuntime* runtime) {
  const MoxEnv* env = CodeOwner(runtime);
  if (env->catcherFor) return MoxValue::Clone(runtime->catcher.get());
  if (env->func) return MoxValue::Clone(env->func->code.get());
  return MoxValue::Clone(runtime->rootCode.get());
}

MoxValuePtr ReflectName(const MoxRuntime* runtime) {
  const MoxEnv* env = CodeOwner(runtime);
  if (env->catcherFor) return MoxValue::FromText(MoxValue::TextView(env->catcherFor));
  if (env->func) return MoxValue::FromText(std::string_view(env->func->name));
  return nullptr;
}

const MoxFunc* ScriptFunction(const MoxRuntime* runtime, uint32_t argc,
                              const MoxValue* const* argv) {
  if (argc < 2) return nullptr;
  const MoxFunc* function = MoxRuntime::FindFunction(runtime, MoxArgText(argc, argv, 1));
  return function && !function->proc ? function : nullptr;
}

bool HasVisibleVariable(const MoxRuntime* runtime, std::string_view name) {
  for (const MoxEnv* env = runtime->env; env; env = env->parent)
    if (MoxRuntime::FindLocalVariable(env, name)) return true;
  return false;
}

MoxValuePtr ReflectDollarPrefix(MoxRuntime* runtime, uint32_t argc, const MoxValue* const* argv) {
  MoxValuePtr previous = MoxValue::FromText(std::string_view(runtime->dollarPrefix));
  if (argc > 1) {
    runtime->dollarPrefix.assign(MoxArgText(argc, argv, 1));
    MoxRuntime::Changed(runtime);
  }
  return previous;
}

}  // namespace

// reflect SUB-COMMAND [OPERAND]: looks at the interpreter from inside.
MOX_NATIVE(MoxNativeReflect) {
  std::string_view sub = MoxArgText(argc, argv, 0);
  std::string_view operand = MoxArgText(argc, argv, 1);
  bool hasOperand = argc > 1;
  if (sub == "version") return MoxValue::FromText(MOX_VERSION_STRING);
  if (sub == "args") {
    const MoxFunc* function = ScriptFunction(runtime, argc, argv);
    return function ? MoxList::ToText(function->argNames.get(), true) : nullptr;
  }
  if (sub == "body") {
    const MoxFunc* function = ScriptFunction(runtime, argc, argv);
    return function ? MoxValue::Clone(function->code.get()) : nullptr;
  }
  if (sub == "func-count") return MoxValue::FromInteger(MoxRuntime::FunctionCount(runtime));
  if (sub == "funcs") {
    std::vector<std::string_view> names;
    for (const auto& function : runtime->functions) names.push_back(function->name);
    return QuotedNames(names);
  }
  if (sub == "vars" || sub == "globals") {
    std::vector<std::string_view> names;
    if (sub == "globals") {
      AddVariableNames(runtime->rootEnv, names);
    } else {
      for (const MoxEnv* env = runtime->env; env; env = env->parent) AddVariableNames(env, names);
    }
    return QuotedNames(names);
  }
  if (sub == "has-func") return MoxFlag(hasOperand && MoxRuntime::FindFunction(runtime, operand));
  if (sub == "has-var") return MoxFlag(hasOperand && HasVisibleVariable(runtime, operand));
  if (sub == "has-global")
    return MoxFlag(hasOperand && MoxRuntime::FindLocalVariable(runtime->rootEnv, operand));
  if (sub == "error") return MoxValue::FromText(std::string_view(runtime->errorMessage));
  if (sub == "dollar-prefix") return ReflectDollarPrefix(runtime, argc, argv);
  if (sub == "this") return ReflectThis(runtime);
  if (sub == "name") return ReflectName(runtime);
  return nullptr;
}

// func [NAME] [ARGUMENTS] CODE: defines a function and returns its name. Without a name
// the function is anonymous; with the code alone its one argument is "args".
MOX_NATIVE(MoxNativeFunc) {
  if (argc == 0) return nullptr;
  MoxListPtr names;
  if (argc == 1) {
    names = MoxList::Create();
    MoxList::Append(names.get(), MoxValue::FromText("args"));
  } else {
    // Read now: dollar references and brackets in the argument list run at definition.
    names = MoxRuntime::SubstituteToList(runtime, argv[argc >= 3 ? 1 : 0]);
  }
  MoxValuePtr name =
      argc >= 3 ? MoxValue::Clone(argv[0]) : MoxRuntime::UnusedName(runtime, "anonymous-function");
  MoxFunc* function = MoxRuntime::AddFunction(runtime, MoxValue::TextView(name.get()));
  if (!function) return nullptr;
  function->argNames = std::move(names);
  function->code = MoxValue::Clone(argv[argc >= 3 ? 2 : argc - 1]);
  if (!function->code) function->code = MoxValue::FromBytes(nullptr, 0);
  return name;
}

// rename OLD NEW: gives a function another name, or deletes it when NEW is empty.
MOX_NATIVE(MoxNativeRename) {
  if (argc < 2) return nullptr;
  std::string_view oldName = MoxArgText(argc, argv, 0);
  MoxFunc* function = MoxRuntime::FindFunction(runtime, oldName);
  if (!function) {
    std::string message = "unknown function '" + std::string(oldName) + "'";
    MoxRuntime::RaiseErrorAt(runtime, runtime->head, message.c_str());
    return nullptr;
  }
  MoxValuePtr result = MoxValue::FromText(std::string_view(function->name));
  std::string_view newName = MoxArgText(argc, argv, 1);
  if (newName.empty()) {
    MoxRuntime::DeleteFunction(runtime, function);
    return result;
  }
  MoxHashMap::Put(&runtime->functionMap, function->name, nullptr);
  MoxHashMap::Put(&runtime->functionMap, newName, function);
  MoxRuntime::FunctionsChanged(runtime);
  function->name.assign(newName);
  return result;
}

// unusedname [PART]: a name no function or visible variable has.
MOX_NATIVE(MoxNativeUnusedName) {
  std::string part(argc ? MoxArgText(argc, argv, 0) : std::string_view("unusedname"));
  return MoxRuntime::UnusedName(runtime, part.c_str());
}

// quote WORDS...: the words joined by single spaces, unquoted.
MOX_NATIVE(MoxNativeQuote) {
  (void)runtime;
  return argc ? MoxJoinArguments(argc, argv) : nullptr;
}

// set ["global"] [name value]... [name]: assigns each pair; a name left without a value is
// read instead (with ordinary visibility, even after "global").
MOX_NATIVE(MoxNativeSet) {
  if (argc == 0) return nullptr;
  uint32_t i = 0;
  MoxAssignMode mode = MoxAssignMode::Visible;
  if (MoxArgText(argc, argv, 0) == "global") {
    mode = MoxAssignMode::Global;
    i = 1;
  }
  MoxVar* last = nullptr;
  for (; i + 1 < argc; i += 2)
    last = MoxRuntime::AssignVariable(runtime, MoxArgText(argc, argv, i), argv[i + 1], mode);
  if (i < argc)
    return MoxValue::Clone(MoxRuntime::LookupVariable(runtime, MoxArgText(argc, argv, i)));
  return last ? MoxValue::Clone(last->value.get()) : nullptr;
}

// local NAMES...: makes each name a variable of the current environment, keeping one that
// exists there already.
MOX_NATIVE(MoxNativeLocal) {
  for (uint32_t i = 0; i < argc; ++i) {
    std::string_view name = MoxArgText(argc, argv, i);
    if (!MoxRuntime::FindLocalVariable(runtime->env, name))
      MoxRuntime::AssignVariable(runtime, name, runtime->emptyValue.get(), MoxAssignMode::NewLocal);
  }
  return nullptr;
}
