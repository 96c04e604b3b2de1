#include "ide_functions.h"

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
    {"clear", nullptr},   {"width", nullptr},   {"height", nullptr},  {"color", MoxIdeColor},
    {"cga", MoxIdeCga},   {"rgb", MoxIdeRgb},   {"red", MoxIdeRed},   {"green", MoxIdeGreen},
    {"blue", MoxIdeBlue}, {"canvas", nullptr},  {"line", nullptr},    {"rect", nullptr},
    {"box", nullptr},     {"oval", nullptr},    {"disc", nullptr},    {"text", nullptr},
    {"beep", nullptr},    {"process", nullptr}, {"confirm", nullptr}, {"message", nullptr},
    {"on", nullptr},      {"timer", nullptr},
};
static_assert(std::size(kIdeFunctions) == 22);

}  // namespace

void RegisterIdeFunctions() {
  for (const IdeNative& native : kIdeFunctions)
    if (native.proc) MoxRuntime::DefineNative(MainRuntime, native.name, native.proc);
}
