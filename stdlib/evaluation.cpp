// Evaluation and flow-exit natives: where code runs ("eval", "topeval", "upeval",
// "downeval", "enveval", "jaileval"), function results ("return", "result"), errors
// ("try", "error"), "exit", the catcher and watch code.
//
// Code handed to these natives runs not at function level: a "return" in it marks the
// environment it runs in, so it also ends the enclosing function.
#include <string>
#include <vector>

#include "alloc_state.h"
#include "natives.h"

namespace {

// Switches the current environment and downEnv for one native's run, and restores both.
class EnvSwitch {
 public:
  EnvSwitch(MoxRuntime* runtime, MoxEnv* env, MoxEnv* downEnv)
      : runtime_(runtime), savedEnv_(runtime->env), savedDown_(runtime->downEnv) {
    runtime->env = env;
    runtime->downEnv = downEnv;
  }
  ~EnvSwitch() {
    runtime_->env = savedEnv_;
    runtime_->downEnv = savedDown_;
  }
  EnvSwitch(const EnvSwitch&) = delete;
  EnvSwitch& operator=(const EnvSwitch&) = delete;

 private:
  MoxRuntime* runtime_;
  MoxEnv* savedEnv_;
  MoxEnv* savedDown_;
};

MoxValuePtr EvalArguments(MoxRuntime* runtime, uint32_t argc, const MoxValue* const* argv) {
  if (argc == 0) return nullptr;
  if (argc == 1) return MoxRuntime::EvaluateValue(runtime, argv[0], 0);
  MoxValuePtr joined = MoxJoinArguments(argc, argv);
  return MoxRuntime::EvaluateValue(runtime, joined.get(), 0);
}

struct NamedValue {
  std::string name;
  MoxValuePtr value;
};

// Copies of the values of the listed names, as seen from the current environment.
std::vector<NamedValue> ReadNames(MoxRuntime* runtime, const MoxList* names) {
  std::vector<NamedValue> values;
  for (uint32_t i = 0; i < MoxList::Count(names); ++i) {
    std::string_view name = MoxValue::TextView(names->items[i]);
    values.push_back(
        {std::string(name), MoxValue::Clone(MoxRuntime::LookupVariable(runtime, name))});
  }
  return values;
}

void AssignNames(MoxRuntime* runtime, const std::vector<NamedValue>& values, MoxAssignMode mode) {
  for (const NamedValue& named : values)
    MoxRuntime::AssignVariable(runtime, named.name, named.value.get(), mode);
}

// The host's natives that a jailed runtime gets: every native the host defined after the
// standard library that is still a native, under its current name. Table positions would
// not do: a script that deletes a standard function moves later records down.
void CopyHostNatives(const MoxRuntime* from, MoxRuntime* to) {
  for (const auto& function : from->functions)
    if (function->proc && function->hostNative)
      MoxRuntime::DefineNative(to, function->name, function->proc);
}

}  // namespace

// eval CODE...: runs the code (several words are joined by spaces) where it is called.
MOX_NATIVE(MoxNativeEval) {
  return EvalArguments(runtime, argc, argv);
}

// topeval CODE...: runs the code in the root environment.
MOX_NATIVE(MoxNativeTopEval) {
  EnvSwitch at(runtime, runtime->rootEnv, runtime->env);
  return EvalArguments(runtime, argc, argv);
}

// upeval CODE...: runs the code in the caller's environment.
MOX_NATIVE(MoxNativeUpEval) {
  if (!runtime->env->parent) return EvalArguments(runtime, argc, argv);
  EnvSwitch at(runtime, runtime->env->parent, runtime->env);
  return EvalArguments(runtime, argc, argv);
}

// downeval CODE...: runs the code where the running "topeval" or "upeval" was called.
MOX_NATIVE(MoxNativeDownEval) {
  if (!runtime->downEnv) return EvalArguments(runtime, argc, argv);
  EnvSwitch at(runtime, runtime->downEnv, nullptr);
  return EvalArguments(runtime, argc, argv);
}

// enveval [IMPORTS] [EXPORTS] CODE: runs the code in a new environment holding copies of
// the imported variables, then copies the exported ones back. With two arguments the
// import list is also the export list; an empty export list makes the import one-way.
MOX_NATIVE(MoxNativeEnvEval) {
  if (argc == 0) return nullptr;
  const MoxValue* code = argv[argc >= 3 ? 2 : argc - 1];
  MoxListPtr imports = argc >= 2 ? MoxRuntime::SubstituteToList(runtime, argv[0]) : nullptr;
  MoxListPtr exports = argc >= 3   ? MoxRuntime::SubstituteToList(runtime, argv[1])
                       : argc == 2 ? MoxRuntime::SubstituteToList(runtime, argv[0])
                                   : nullptr;
  std::vector<NamedValue> imported = ReadNames(runtime, imports.get());
  MoxEnv* caller = runtime->env;
  if (!MoxRuntime::PushEnv(runtime)) return nullptr;
  AssignNames(runtime, imported, MoxAssignMode::NewLocal);
  MoxValuePtr result = MoxRuntime::EvaluateValue(runtime, code, 0);
  std::vector<NamedValue> exported = ReadNames(runtime, exports.get());
  // Natives restore what they change, so the environment pushed here is current again.
  if (runtime->env != caller) MoxRuntime::PopEnv(runtime);
  AssignNames(runtime, exported, MoxAssignMode::Visible);
  return result;
}

// jaileval ["clean"] CODE: runs the code in a new runtime of its own, with the host's
// natives unless "clean" is given. This separates names (functions, variables, the
// catcher); it is no security boundary: jailed code reads and writes files directly.
MOX_NATIVE(MoxNativeJailEval) {
  if (argc == 0) return nullptr;
  bool clean = MoxArgText(argc, argv, 0) == "clean";
  if (clean && argc < 2) return nullptr;
  MoxRuntimePtr jail = MoxRuntime::Create();
  if (!jail) {
    MoxRaiseOutOfMemory(runtime, kMoxPendingPosition);
    return nullptr;
  }
  if (!clean) CopyHostNatives(runtime, jail.get());
  // Host natives find the host's data in the jail too, and the jail stops when the host
  // interrupts the runtime it runs inside.
  jail->hostData = runtime->hostData;
  jail->parentRuntime = runtime;
  MoxRuntime::Changed(jail.get());
  MoxValuePtr result = MoxRuntime::EvaluateValue(jail.get(), argv[clean ? 1 : 0], 1);
  // The jail keeps its script errors to itself, but not a failed allocation: the memory
  // is the calling script's too.
  if (jail->errorState != MoxErrorState::None && jail->outOfMemory) {
    MoxRaiseOutOfMemory(runtime, kMoxPendingPosition);
    return nullptr;
  }
  if (jail->interrupted) {
    MoxRuntime::RequestInterrupt(runtime);
    MoxRuntime::CheckInterrupt(runtime);
    return nullptr;
  }
  return result;
}

// return [VALUE]: ends the code running in this environment with VALUE as its result.
MOX_NATIVE(MoxNativeReturn) {
  MoxEnv* env = runtime->env;
  env->breakRun = true;
  env->returnValue = argc ? MoxValue::Clone(argv[0]) : nullptr;
  env->returnSet = true;
  return argc ? MoxValue::Clone(argv[0]) : nullptr;
}

// result [VALUE]: sets the function's result without ending it; returns the current one.
MOX_NATIVE(MoxNativeResult) {
  MoxEnv* env = runtime->env;
  if (argc) {
    env->returnValue = MoxValue::Clone(argv[0]);
    env->returnSet = true;
  }
  return env->returnSet ? MoxValue::Clone(env->returnValue.get()) : nullptr;
}

// try CODE [HANDLER]: runs the code; after an error, clears it and runs the handler.
MOX_NATIVE(MoxNativeTry) {
  if (argc == 0 || runtime->errorState != MoxErrorState::None) return nullptr;
  MoxValuePtr result = MoxRuntime::EvaluateValue(runtime, argv[0], 0);
  if (runtime->errorState == MoxErrorState::None) return result;
  // An interrupt ends the whole evaluation: no script may ignore the user.
  if (runtime->interrupted) return nullptr;
  runtime->errorState = MoxErrorState::None;
  return argc > 1 ? MoxRuntime::EvaluateValue(runtime, argv[1], 0) : nullptr;
}

// error [MESSAGE]: raises an error.
MOX_NATIVE(MoxNativeError) {
  std::string message(MoxArgText(argc, argv, 0));
  MoxRuntime::RaiseError(runtime, message.c_str());
  return nullptr;
}

// exit [STATUS]: asks the host to end; without an exit callback nothing happens.
MOX_NATIVE(MoxNativeExit) {
  if (runtime->callbacks.exit) runtime->callbacks.exit(runtime, argc ? argv[0] : nullptr);
  return nullptr;
}

// catcher [CODE]: installs (or with an empty text removes) the code run for calls of
// unknown functions; without an argument returns it.
MOX_NATIVE(MoxNativeCatcher) {
  if (argc == 0) return MoxValue::Clone(runtime->catcher.get());
  std::string_view code = MoxArgText(argc, argv, 0);
  runtime->catcher = code.empty() ? nullptr : MoxValue::FromText(code);
  MoxRuntime::SetOrigin(runtime->catcher.get(), MoxRuntime::OriginOf(argv[0]));  // same bytes
  MoxRuntime::Changed(runtime);
  return nullptr;
}

// watch NAMES... CODE: attaches the code to each variable (creating it if needed), or
// removes the watch when the code is empty.
MOX_NATIVE(MoxNativeWatch) {
  if (argc < 2) return nullptr;
  std::string_view code = MoxArgText(argc, argv, argc - 1);
  for (uint32_t i = 0; i + 1 < argc; ++i) {
    std::string_view name = MoxArgText(argc, argv, i);
    if (name.empty()) continue;
    MoxVar* var = MoxRuntime::FindVariable(runtime, runtime->env, name);
    if (!var) var = MoxRuntime::AssignVariable(runtime, name, nullptr, MoxAssignMode::NewLocal);
    if (var) var->watch = code.empty() ? nullptr : MoxValue::FromText(code);
    if (var) MoxRuntime::SetOrigin(var->watch.get(), MoxRuntime::OriginOf(argv[argc - 1]));
  }
  MoxRuntime::Changed(runtime);
  return nullptr;
}
