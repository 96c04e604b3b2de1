// MoxList: owned sequences of values, and their conversion back to text.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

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

// Byte classes for MoxQuotingOf: kMoxQuoting's, with 4 for a brace.
struct ItemClasses {
  unsigned char of[256];
  constexpr ItemClasses() : of() {
    for (int byte = 0; byte < 256; ++byte)
      of[byte] =
          static_cast<unsigned char>(kMoxQuoting.of[byte] | (byte == '{' || byte == '}' ? 4 : 0));
  }
};
constexpr ItemClasses kItemClasses{};

// The braces of an item in order. Far apart, each is found with the C library's search;
// where they come close together (an item of escapes of escapes has one every few bytes,
// and a search per brace costs what a look at dozens of bytes does) a block is looked
// through byte by byte instead.
class Braces {
 public:
  explicit Braces(std::string_view bytes)
      : bytes_(bytes), open_(Find('{', 0)), close_(Find('}', 0)) {}
  // The next brace at or after `from`, or the item's end.
  std::size_t Next(std::size_t from) {
    const std::size_t end = bytes_.size();
    for (; from < std::min(nearEnd_, end); ++from)
      if (IsBrace(bytes_[from])) return from;
    if (open_ < from) open_ = Find('{', from);
    if (close_ < from) close_ = Find('}', from);
    const std::size_t found = std::min(open_, close_);
    if (found < end && found - from < kNear) nearEnd_ = found + 1 + kBlock;
    return found;
  }

 private:
  static constexpr std::size_t kNear = 32, kBlock = 1024;
  static bool IsBrace(char byte) { return kItemClasses.of[static_cast<unsigned char>(byte)] & 4; }
  std::size_t Find(char byte, std::size_t from) const {
    const void* at = std::memchr(bytes_.data() + from, byte, bytes_.size() - from);
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - bytes_.data())
              : bytes_.size();
  }
  std::string_view bytes_;
  std::size_t open_, close_;  // the next of each kind, while at or after `from`
  std::size_t nearEnd_ = 0;   // bytes before this are looked through one by one
};

}  // namespace

// One table look-up a byte and the C library's search for a zero byte: items may be
// megabytes long.
MoxQuoting MoxQuotingOf(std::string_view bytes) {
  MoxQuoting quoting;
  const void* zero = std::memchr(bytes.data(), 0, bytes.size());
  const std::size_t text =
      zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - bytes.data()) : bytes.size();
  unsigned char classes = 0;
  for (std::size_t i = 0; i < text; ++i)
    classes |= kItemClasses.of[static_cast<unsigned char>(bytes[i])];
  quoting.zero = zero != nullptr;
  quoting.braces = text == 0 || (classes & 3) != 0;
  quoting.escapes =
      (classes & 4) != 0 || (quoting.zero && (std::memchr(bytes.data(), '{', bytes.size()) ||
                                              std::memchr(bytes.data(), '}', bytes.size())));
  return quoting;
}

bool MoxAppendQuoted(MoxValue* out, std::string_view bytes, const MoxQuoting& quoting) {
  if (!quoting.braces) return MoxValue::AppendBytes(out, bytes.data(), bytes.size());
  // The item's own braces become a closed group, a quoted escape and a reopened group
  // ("}\"\\o\"{"), which reads back as the brace: written in one pass into room made once.
  std::size_t braces = 0;
  if (quoting.escapes) {
    Braces counted(bytes);
    for (std::size_t i = counted.Next(0); i < bytes.size(); i = counted.Next(i + 1)) ++braces;
  }
  constexpr std::size_t kEscape = 6;  // the length of the escape of one brace
  if (!MoxValue::Reserve(out, bytes.size() + 2 + braces * (kEscape - 1))) return false;
  MoxBuffer* buffer = out->buffer;
  char* at = buffer->Bytes() + buffer->length;
  *at++ = '{';
  std::size_t run = 0;
  if (braces > 0) {
    Braces written(bytes);
    for (std::size_t i = written.Next(0); i < bytes.size(); i = written.Next(i + 1)) {
      std::memcpy(at, bytes.data() + run, i - run);
      at += i - run;
      std::memcpy(at, bytes[i] == '{' ? "}\"\\o\"{" : "}\"\\c\"{", kEscape);
      at += kEscape;
      run = i + 1;
    }
  }
  std::memcpy(at, bytes.data() + run, bytes.size() - run);
  at += bytes.size() - run;
  *at++ = '}';
  buffer->length = static_cast<uint32_t>(at - buffer->Bytes());
  *at = 0;
  buffer->numbers = 0;  // the bytes changed in place: the readings kept of them are gone
  return true;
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
    const std::string_view bytes(MoxValue::Data(item), MoxValue::Length(item));
    if (quote)
      MoxAppendQuoted(out.get(), bytes, MoxQuotingOf(bytes));
    else
      MoxValue::AppendValue(out.get(), item);
  }
  return out;
}

void MoxList::Free(MoxList* list) {
  delete list;
}
