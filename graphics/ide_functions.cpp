#include "ide_functions.h"

#include "colors.h"
#include "ide_natives.h"
#include "scripting.h"

std::string SizeHandlerCode;
std::string TimerHandlerCode;

namespace {

struct IdeNative {
  const char* name;
  MoxNativeProc proc;
};

// MoxPad's functions in their order after the standard library. A function not built yet
// has no procedure and is not registered, so a runtime lists exactly what works.
const IdeNative kIdeFunctions[] = {
    {"clear", MoxIdeClear},   {"width", MoxIdeWidth}, {"height", MoxIdeHeight},
    {"color", MoxIdeColor},   {"cga", MoxIdeCga},     {"rgb", MoxIdeRgb},
    {"red", MoxIdeRed},       {"green", MoxIdeGreen}, {"blue", MoxIdeBlue},
    {"canvas", MoxIdeCanvas}, {"line", MoxIdeLine},   {"rect", MoxIdeRect},
    {"box", MoxIdeBox},       {"oval", MoxIdeOval},   {"disc", MoxIdeDisc},
    {"text", MoxIdeText},     {"beep", nullptr},      {"process", nullptr},
    {"confirm", nullptr},     {"message", nullptr},   {"on", nullptr},
    {"timer", nullptr},
};
static_assert(std::size(kIdeFunctions) == 22);

}  // namespace

void ResetIdeState() {
  DrawColor = 0;
  for (std::string* code : {&KeyHandlerCode, &CharHandlerCode, &DownHandlerCode, &UpHandlerCode,
                            &MotionHandlerCode, &SizeHandlerCode, &TimerHandlerCode})
    code->clear();
}

void RegisterIdeFunctions() {
  for (const IdeNative& native : kIdeFunctions)
    if (native.proc) MoxRuntime::DefineNative(MainRuntime, native.name, native.proc);
}
