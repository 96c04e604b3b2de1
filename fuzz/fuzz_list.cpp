// Lists: arbitrary bytes read as a list, written back with quoting and read again. The
// second reading must give the same items whenever no item holds a zero byte (quoting
// decides on an item's text up to its first zero byte).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sandbox.h"

namespace {

bool HoldsZeroByte(const MoxValue* item) {
  return std::memchr(MoxValue::Data(item), 0, MoxValue::Length(item)) != nullptr;
}

bool SameBytes(const MoxValue* a, const MoxValue* b) {
  return MoxValue::Length(a) == MoxValue::Length(b) &&
         std::memcmp(MoxValue::Data(a), MoxValue::Data(b), MoxValue::Length(a)) == 0;
}

MoxValuePtr CheckList(MoxRuntime* runtime, uint32_t argc, const MoxValue* const* argv) {
  if (argc != 1) std::abort();
  const MoxValue* text = argv[0];
  // The number readings of the same bytes.
  (void)MoxValue::ToInteger(text);
  (void)MoxValue::ToDouble(text);
  (void)MoxValue::ToBoolean(text);

  MoxListPtr items = MoxRuntime::SubstituteToList(runtime, text);
  if (!items) std::abort();
  if (runtime->errorState != MoxErrorState::None) return nullptr;
  MoxValuePtr plain = MoxList::ToText(items.get(), false);
  MoxValuePtr quoted = MoxList::ToText(items.get(), true);
  if (!plain || !quoted) return nullptr;  // beyond the value limit
  for (uint32_t i = 0; i < items->count; ++i)
    if (HoldsZeroByte(items->items[i])) return nullptr;

  MoxListPtr again = MoxRuntime::SubstituteToList(runtime, quoted.get());
  if (!again || runtime->errorState != MoxErrorState::None) std::abort();
  if (again->count != items->count) std::abort();
  for (uint32_t i = 0; i < items->count; ++i)
    if (!SameBytes(items->items[i], again->items[i])) std::abort();
  return quoted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  return fuzz::FuzzAsCommand(data, size, CheckList);
}
