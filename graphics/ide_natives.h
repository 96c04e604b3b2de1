// MoxPad's natives and the helper they share.
#pragma once

#include <string>

#include "mox.h"

#define MOX_IDE_NATIVE(name) \
  MoxValuePtr name(MoxRuntime* runtime, uint32_t argc, const MoxValue* const* argv)

// Raises "Missing parameter from " + usage on the runtime the native was called with
// (inside "jaileval" that is the jailed one) and gives the empty result.
inline MoxValuePtr MoxIdeMissing(MoxRuntime* runtime, const char* usage) {
  std::string message = std::string("Missing parameter from ") + usage;
  MoxRuntime::RaiseError(runtime, message.c_str());
  return nullptr;
}

// A numeric argument: the low 32 bits of its integer, as a signed number.
inline int32_t MoxIdeInt32(const MoxValue* value) {
  return static_cast<int32_t>(
      static_cast<uint32_t>(static_cast<uint64_t>(MoxValue::ToInteger(value))));
}

// Colours.
MOX_IDE_NATIVE(MoxIdeColor);
MOX_IDE_NATIVE(MoxIdeCga);
MOX_IDE_NATIVE(MoxIdeRgb);
MOX_IDE_NATIVE(MoxIdeRed);
MOX_IDE_NATIVE(MoxIdeGreen);
MOX_IDE_NATIVE(MoxIdeBlue);

// Canvas and drawing.
MOX_IDE_NATIVE(MoxIdeClear);
MOX_IDE_NATIVE(MoxIdeWidth);
MOX_IDE_NATIVE(MoxIdeHeight);
MOX_IDE_NATIVE(MoxIdeCanvas);
MOX_IDE_NATIVE(MoxIdeLine);
MOX_IDE_NATIVE(MoxIdeRect);
MOX_IDE_NATIVE(MoxIdeBox);
MOX_IDE_NATIVE(MoxIdeOval);
MOX_IDE_NATIVE(MoxIdeDisc);
MOX_IDE_NATIVE(MoxIdeText);

// Events, timer and dialogs.
MOX_IDE_NATIVE(MoxIdeBeep);
MOX_IDE_NATIVE(MoxIdeProcess);
MOX_IDE_NATIVE(MoxIdeConfirm);
MOX_IDE_NATIVE(MoxIdeMessage);
MOX_IDE_NATIVE(MoxIdeOn);
MOX_IDE_NATIVE(MoxIdeTimer);
