/*
 * Keeps the code that scripts attach to events and hands MoxPad's natives to MainRuntime.
 * SetHandlerCode stores a handler's text together with its origin, and RunHandler later passes
 * both to RunScriptText. The two are tied by the address of the handler string, so callers must
 * pass the global itself.
 */
#include "ide_functions.h"

#include <map>

#include "colors.h"
#include "ide_natives.h"
#include "scripting.h"

std::string SizeHandlerCode;
std::string TimerHandlerCode;

namespace {

// The key is the string's address, not its text: two events with equal code keep separate origins.
std::map<const std::string*, MoxOrigin> handlerOrigins;  // by the code they came with

struct IdeNative {
  const char* name;
  MoxNativeProc proc;
};

// MoxPad's functions in their order after the standard library.
const IdeNative kIdeFunctions[] = {
    {"clear", MoxIdeClear},     {"width", MoxIdeWidth},     {"height", MoxIdeHeight},
    {"color", MoxIdeColor},     {"cga", MoxIdeCga},         {"rgb", MoxIdeRgb},
    {"red", MoxIdeRed},         {"green", MoxIdeGreen},     {"blue", MoxIdeBlue},
    {"canvas", MoxIdeCanvas},   {"line", MoxIdeLine},       {"rect", MoxIdeRect},
    {"box", MoxIdeBox},         {"oval", MoxIdeOval},       {"disc", MoxIdeDisc},
    {"text", MoxIdeText},       {"beep", MoxIdeBeep},       {"process", MoxIdeProcess},
    {"confirm", MoxIdeConfirm}, {"message", MoxIdeMessage}, {"on", MoxIdeOn},
    {"timer", MoxIdeTimer},
};
static_assert(std::size(kIdeFunctions) == 22);

}  // namespace

void ResetIdeState() {
  DrawColor = 0;
  for (std::string* code : {&KeyHandlerCode, &CharHandlerCode, &DownHandlerCode, &UpHandlerCode,
                            &MotionHandlerCode, &SizeHandlerCode, &TimerHandlerCode})
    code->clear();
  handlerOrigins.clear();
}

void SetHandlerCode(std::string* code, const MoxValue* value) {
  code->assign(MoxValue::TextView(value));
  // The text is the value's up to a zero byte: its first byte is the value's.
  const MoxOrigin origin = MoxRuntime::OriginOf(value);
  // Without a source, or with empty code, the old entry must go, or new text would run under the
  // previous handler's origin.
  if (origin.source && !code->empty())
    handlerOrigins[code] = origin;
  else
    handlerOrigins.erase(code);
}

void RunHandler(const std::string& code) {
  if (code.empty()) return;
  // A copy of a handler string has another address, finds nothing here and runs with a default
  // MoxOrigin.
  const auto found = handlerOrigins.find(&code);
  RunScriptText(code, false, nullptr, found != handlerOrigins.end() ? found->second : MoxOrigin{});
}

void RegisterIdeFunctions() {
  for (const IdeNative& native : kIdeFunctions)
    MoxRuntime::DefineNative(MainRuntime, native.name, native.proc);
}
