// MoxList: owned sequences of values, and their conversion back to text.
#include <cstdlib>
#include <new>

#include "alloc_state.h"
#include "mox.h"
#include "mox_limits.h"
#include "text.h"

namespace {

// What an item of an owned list takes at least: its place here, its handle and its buffer.
// A list's items count against the value limit as the bytes of a value would, so that a
// list of millions of values cannot take many times the limit.
constexpr uint64_t kItemCost = sizeof(MoxValue*) + sizeof(MoxValue) + sizeof(MoxBuffer) + 8;

bool WithinLimit(uint64_t count) {
  return count <= MOX_LIST_FIRST_CAPACITY || count * kItemCost <= MoxMaxLength();
}

}  // namespace

MoxList::~MoxList() {
  for (uint32_t i = 0; i < count; ++i) delete items[i];
  std::free(items);
}

MoxListPtr MoxList::Create() {
  MoxListPtr list(new (std::nothrow) MoxList);
  if (!list) MoxNoteAllocationFailure();
  return list;
}

void MoxList::Append(MoxList* list, MoxValuePtr value) {
  if (!list) return;
  if (!value) value.reset(new (std::nothrow) MoxValue);
  if (!value) {
    MoxNoteAllocationFailure();
    return;
  }
  if (!WithinLimit(uint64_t{list->count} + 1)) {  // the value is dropped, as below
    MoxNoteAllocationFailure();
    return;
  }
  if (list->count == list->capacity) {
    // A list reserved to a small exact size grows to the usual first capacity.
    uint64_t grown = list->capacity < MOX_LIST_FIRST_CAPACITY
                         ? MOX_LIST_FIRST_CAPACITY
                         : uint64_t{list->capacity} + list->capacity / 2;
    void* items =
        grown > 0xFFFFFFFFu ? nullptr : std::realloc(list->items, grown * sizeof(MoxValue*));
    if (!items) {  // the value is dropped, and the evaluator reports "out of memory"
      MoxNoteAllocationFailure();
      return;
    }
    list->items = static_cast<MoxValue**>(items);
    list->capacity = static_cast<uint32_t>(grown);
  }
  list->items[list->count++] = value.release();
}

bool MoxList::Reserve(MoxList* list, uint32_t capacity) {
  if (!list) return false;
  if (capacity <= list->capacity) return true;
  void* items = std::realloc(list->items, uint64_t{capacity} * sizeof(MoxValue*));
  if (!items) {
    MoxNoteAllocationFailure();
    return false;
  }
  list->items = static_cast<MoxValue**>(items);
  list->capacity = capacity;
  return true;
}

uint32_t MoxList::Count(const MoxList* list) {
  return list ? list->count : 0;
}

MoxValue* MoxList::At(const MoxList* list, uint32_t index) {
  return list && index < list->count ? list->items[index] : nullptr;
}

namespace {

// Appends an item in braces; its own braces become a closed group, a quoted escape and a
// reopened group ("}\"\\o\"{"), which reads back as the brace.
void AppendBraced(MoxValue* out, const MoxValue* item) {
  const char* bytes = MoxValue::Data(item);
  uint32_t length = MoxValue::Length(item);
  MoxValue::AppendChar(out, '{');
  uint32_t run = 0;
  for (uint32_t i = 0; i < length; ++i) {
    char byte = bytes[i];
    if (byte != '{' && byte != '}') continue;
    MoxValue::AppendBytes(out, bytes + run, i - run);
    MoxValue::AppendText(out, byte == '{' ? "}\"\\o\"{" : "}\"\\c\"{");
    run = i + 1;
  }
  MoxValue::AppendBytes(out, bytes + run, length - run);
  MoxValue::AppendChar(out, '}');
}

}  // namespace

bool MoxNeedsBraces(const MoxValue* item) {
  const char* text = MoxValue::ToText(item);
  if (!*text) return true;
  for (; *text; ++text)
    if (kMoxQuoting.of[static_cast<unsigned char>(*text)] != 0) return true;
  return false;
}

void MoxAppendQuoted(MoxValue* out, const MoxValue* item) {
  if (MoxNeedsBraces(item))
    AppendBraced(out, item);
  else
    MoxValue::AppendValue(out, item);
}

MoxValuePtr MoxList::ToText(const MoxList* list, bool quote) {
  MoxValuePtr out = MoxValue::FromBytes(nullptr, 0);
  if (!out) return nullptr;
  // Room for the usual text at once: the items, their separators and a pair of braces each.
  uint64_t room = 0;
  for (uint32_t i = 0; i < Count(list); ++i) room += MoxValue::Length(list->items[i]) + 3;
  if (room > 0 && room < MoxMaxLength()) MoxValue::Reserve(out.get(), room);
  for (uint32_t i = 0; i < Count(list); ++i) {
    if (i > 0) MoxValue::AppendChar(out.get(), ' ');
    const MoxValue* item = list->items[i];
    if (quote)
      MoxAppendQuoted(out.get(), item);
    else
      MoxValue::AppendValue(out.get(), item);
  }
  return out;
}

void MoxList::Free(MoxList* list) {
  delete list;
}
