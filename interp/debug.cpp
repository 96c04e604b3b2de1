// Debugging: the debug hook, the origins of texts, the running evaluations a hook sees,
// and evaluation in the environment of the command a hook holds back.
#include "debug.h"

#include <cstdint>
#include <new>
#include <string>

#include "evaluate.h"
#include "forms.h"
#include "parse_steps.h"

namespace {

// The forms record of a value's bytes, made when there is none, in plain mode too: an
// origin is no reading of the bytes that plain mode must not keep.
MoxValueForms* OriginForms(const MoxValue* value) {
  MoxCachedForm* cached = value->buffer->cache;
  if (cached && cached->kind == kMoxValueFormsKind) return static_cast<MoxValueForms*>(cached);
  return MoxCreateForms(value);
}

bool Within(const char* at, const char* code, uint32_t length) {
  const auto place = reinterpret_cast<std::uintptr_t>(at);
  const auto start = reinterpret_cast<std::uintptr_t>(code);
  return place >= start && place - start < length;
}

}  // namespace

namespace moxeval {

void DebugFrameScope::Push(MoxRuntime* runtime, const char* code, uint32_t length,
                           const MoxValue* owner) {
  MoxDebugFrame frame;
  frame.code = code;
  frame.length = length;
  frame.origin = MoxRuntime::OriginOf(owner);
  if (!frame.origin.source) frame.origin = OriginAt(runtime, code);
  frame.env = runtime->env;
  try {
    runtime->debugFrames.push_back(frame);
  } catch (const std::bad_alloc&) {
    return;  // the hook then sees this evaluation as part of the one around it
  }
  runtime_ = runtime;
}

// A code that runs inside another one's bytes (a bracket, evaluated in place) is in the
// innermost frame whose text holds it.
MoxOrigin OriginAt(const MoxRuntime* runtime, const char* at) {
  const std::vector<MoxDebugFrame>& frames = runtime->debugFrames;
  for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
    if (!Within(at, frame->code, frame->length)) continue;
    if (!frame->origin.source) return {};
    return {frame->origin.source,
            frame->origin.offset + static_cast<uint32_t>(at - frame->code)};
  }
  return {};
}

bool PauseBeforeCommand(MoxRuntime* runtime) {
  MoxRuntime::SkipSpace(runtime);
  if (!Running(runtime) || moxparse::AtEndOfCommand(runtime)) return false;
  MoxOrigin where;
  if (!runtime->debugFrames.empty() && runtime->debugFrames.back().code == runtime->code) {
    MoxDebugFrame& frame = runtime->debugFrames.back();
    if (frame.origin.source) where = {frame.origin.source, frame.origin.offset + runtime->head};
    frame.command = where;
    frame.env = runtime->env;
  }
  const MoxDebugProc hook = runtime->debugHook;
  hook(runtime, where);
  return MoxRuntime::CheckInterrupt(runtime);
}

}  // namespace moxeval

void MoxRuntime::SetDebugHook(MoxRuntime* runtime, MoxDebugProc hook) {
  runtime->debugHook = hook;
  Changed(runtime);
}

void MoxRuntime::SetOrigin(const MoxValue* value, MoxOrigin origin) {
  if (!value || !value->buffer) return;
  if (!origin.source) {
    if (OriginOf(value).source) OriginForms(value)->origin = origin;
    return;
  }
  if (MoxValueForms* forms = OriginForms(value)) forms->origin = origin;
}

MoxOrigin MoxRuntime::OriginOf(const MoxValue* value) {
  const MoxCachedForm* cached = value && value->buffer ? value->buffer->cache : nullptr;
  if (!cached || cached->kind != kMoxValueFormsKind) return {};
  return static_cast<const MoxValueForms*>(cached)->origin;
}

uint32_t MoxRuntime::DebugFrameCount(const MoxRuntime* runtime) {
  return static_cast<uint32_t>(runtime->debugFrames.size());
}

const MoxDebugFrame& MoxRuntime::DebugFrameAt(const MoxRuntime* runtime, uint32_t index) {
  return runtime->debugFrames[index];
}

MoxValuePtr MoxRuntime::EvaluateWhilePaused(MoxRuntime* runtime, const char* code,
                                            uint32_t length, std::string* error) {
  if (error) error->clear();
  if (!code || length == 0) return MoxValue::FromBytes(nullptr, 0);  // Evaluate would count
  // What the held-back command's run holds, put back after the code ran.
  const MoxErrorState errorState = runtime->errorState;
  const uint32_t errorHead = runtime->errorHead;
  const std::string errorMessage = runtime->errorMessage;
  const bool interrupted = runtime->interrupted, outOfMemory = runtime->outOfMemory;
  const bool ignoreEol = runtime->ignoreEol;
  const uint32_t outermostCommand = runtime->outermostCommand;
  MoxEnv* env = runtime->env;
  const bool returnSet = env->returnSet, breakRun = env->breakRun;
  MoxValuePtr returnValue = std::move(env->returnValue);
  const MoxDebugProc hook = runtime->debugHook;

  runtime->debugHook = nullptr;
  runtime->errorState = MoxErrorState::None;
  runtime->interrupted = runtime->outOfMemory = false;
  runtime->ignoreEol = false;
  env->returnSet = env->breakRun = false;
  MoxValuePtr result = Evaluate(runtime, code, length, 0);
  if (runtime->errorState != MoxErrorState::None) {
    if (error) *error = runtime->errorMessage;
    result.reset();
  }

  runtime->debugHook = hook;
  runtime->errorState = errorState;
  runtime->errorHead = errorHead;
  runtime->errorMessage = errorMessage;
  runtime->interrupted = interrupted;
  runtime->outOfMemory = outOfMemory;
  runtime->ignoreEol = ignoreEol;
  runtime->outermostCommand = outermostCommand;
  env->returnSet = returnSet;
  env->breakRun = breakRun;
  env->returnValue = std::move(returnValue);
  return result;
}
