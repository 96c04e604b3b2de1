// Lists: arbitrary bytes read as a list, written back with quoting and read again. The
// second reading must give the same items whenever no item holds a zero byte (quoting
// decides on an item's text up to its first zero byte). Reading compactly must give what
// the parser's reading gives, and the natives' list writer must write what quoting writes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <string_view>

#include "forms.h"
#include "sandbox.h"

namespace {

bool HoldsZeroByte(const MoxValue* item) {
  return std::memchr(MoxValue::Data(item), 0, MoxValue::Length(item)) != nullptr;
}

bool SameBytes(const MoxValue* a, const MoxValue* b) {
  return MoxValue::Length(a) == MoxValue::Length(b) &&
         std::memcmp(MoxValue::Data(a), MoxValue::Data(b), MoxValue::Length(a)) == 0;
}

// Compact items of a text that substitutes nothing are what the parser reads it as.
void CheckAgainstParser(MoxRuntime* runtime, const MoxItems& compact, const MoxValue* text) {
  MoxListPtr parsed = MoxReadList(runtime, text);
  if (runtime->errorState != MoxErrorState::None) return;  // beyond the value limit
  if (compact.Count() != MoxList::Count(parsed.get())) std::abort();
  for (uint32_t i = 0; i < compact.Count(); ++i) {
    const MoxValue* item = parsed->items[i];
    if (compact.Bytes(text, i) != std::string_view(MoxValue::Data(item), MoxValue::Length(item)))
      std::abort();
  }
}

void CheckCompactReading(MoxRuntime* runtime, const MoxValue* text) {
  MoxItems compact;
  if (MoxReadItems(runtime, text, compact) && runtime->errorState == MoxErrorState::None)
    CheckAgainstParser(runtime, compact, text);
}

MoxValuePtr CheckList(MoxRuntime* runtime, uint32_t argc, const MoxValue* const* argv) {
  if (argc != 1) std::abort();
  const MoxValue* text = argv[0];
  // The number readings of the same bytes.
  (void)MoxValue::ToInteger(text);
  (void)MoxValue::ToDouble(text);
  (void)MoxValue::ToBoolean(text);
  CheckCompactReading(runtime, text);

  MoxListPtr items = MoxRuntime::SubstituteToList(runtime, text);
  if (!items) std::abort();
  if (runtime->errorState != MoxErrorState::None) return nullptr;
  MoxValuePtr plain = MoxList::ToText(items.get(), false);
  MoxValuePtr quoted = MoxList::ToText(items.get(), true);
  if (!plain || !quoted) return nullptr;  // beyond the value limit
  // The natives' writer writes what quoting writes, and what it keeps reads back.
  MoxListWriter writer;
  for (uint32_t i = 0; i < items->count; ++i) writer.Add(items->items[i]);
  MoxValuePtr written = writer.Finish();
  if (!written) return nullptr;
  if (!SameBytes(written.get(), quoted.get())) std::abort();
  if (const MoxValueForms* forms = MoxFormsOf(written.get()); forms && forms->items)
    CheckAgainstParser(runtime, *forms->items, written.get());
  CheckCompactReading(runtime, written.get());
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
