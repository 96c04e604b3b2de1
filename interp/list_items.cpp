// Lists kept beside their texts: the items a text without substitutions reads as, so that
// counting, indexing and walking an unchanged list does not read it again, and appending
// to a variable's list adds to its end.
#include <cstring>

#include "alloc_state.h"
#include "forms.h"
#include "mox.h"
#include "text.h"
#include "work_poll.h"

namespace {

// Whether an item may join a kept list in place: it reads back as itself (no zero byte)
// and puts no "$" or "[" into the text. `bare` tells whether quoting leaves it as it is.
bool AppendableItem(const MoxValue* item, bool& bare) {
  // A number's text not yet written is its decimal digits, after a minus sign (which
  // quoting braces) when it is negative.
  if (const MoxBuffer* buffer = item ? item->buffer : nullptr;
      buffer && (buffer->numbers & MOX_TEXT_PENDING)) {
    bare = buffer->integer >= 0;
    return true;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(MoxValue::Data(item));
  uint32_t length = MoxValue::Length(item);
  unsigned char classes = 0;
  for (uint32_t i = 0; i < length; ++i) classes |= kMoxQuoting.of[bytes[i]];
  bare = length > 0 && classes == 0;
  return (classes & 2) == 0;
}

// Whether reading the text could substitute anything.
bool MaySubstitute(const MoxValue* text) {
  const char* bytes = MoxValue::Data(text);
  uint32_t length = MoxValue::Length(text);
  return std::memchr(bytes, '$', length) || std::memchr(bytes, '[', length);
}

// Quoting an item that holds a zero byte does not read back as the item.
bool ReadsBack(const MoxValue* item) {
  return MoxValue::TextView(item).size() == MoxValue::Length(item);
}

// Items that may be kept beside `text`: each reads back as itself, and none shares the
// text's buffer (quoting one plain item shares it), which would keep the buffer alive
// through its own forms.
bool KeepableItems(const MoxList* list, const MoxValue* text) {
  for (uint32_t i = 0; i < MoxList::Count(list); ++i)
    if (!ReadsBack(list->items[i]) || list->items[i]->buffer == text->buffer) return false;
  return true;
}

}  // namespace

MoxListPtr MoxCopyList(MoxRuntime* runtime, const MoxList* list) {
  MoxListPtr copy = MoxList::Create();
  if (!copy || !MoxList::Reserve(copy.get(), MoxList::Count(list))) return copy;
  MoxWorkPoll poll(runtime);
  for (uint32_t i = 0; i < MoxList::Count(list) && !poll.Step(); ++i)
    MoxList::Append(copy.get(), MoxValue::Clone(list->items[i]));
  return copy;
}

const MoxList* MoxListItems(MoxRuntime* runtime, const MoxValue* text) {
  MoxValueForms* forms = MoxFormsOf(text);
  if (!forms || forms->itemsUnsettled) return nullptr;
  if (forms->items) return forms->items.get();
  if (MaySubstitute(text)) {
    forms->itemsUnsettled = true;
    return nullptr;
  }
  if (++forms->itemsUses < MoxRecordOnUse()) return nullptr;
  bool failedBefore = moxAllocationFailed;
  MoxListPtr items = MoxReadList(runtime, text);
  // A list that could not be read whole is not kept; the note stays for the evaluator.
  if ((moxAllocationFailed && !failedBefore) || !KeepableItems(items.get(), text)) return nullptr;
  forms->items = std::move(items);
  return forms->items.get();
}

void MoxKeepListItems(const MoxValue* text, MoxListPtr items) {
  if (!items || !text || moxAllocationFailed || MaySubstitute(text) ||
      !KeepableItems(items.get(), text))
    return;
  MoxValueForms* forms = MoxFormsOf(text);
  if (!forms || forms->items || forms->itemsUnsettled) return;
  forms->items = std::move(items);
  forms->itemsCanonical = true;
}

MoxValuePtr MoxAppendInPlace(MoxRuntime* runtime, std::string_view name, uint32_t count,
                             const MoxValue* const* items) {
  if (runtime->callbacks.varAssign || runtime->callbacks.varFetch) return nullptr;
  MoxValuePtr text;
  if (!MoxAppendToVariable(runtime, MoxRuntime::FindVariable(runtime, runtime->env, name), count,
                           items, &text))
    return nullptr;
  return text;
}

namespace {

// Room in the kept list for `count` more items (grown by half, as appending grows lists),
// made first so that nothing can fail once the text has grown.
bool RoomFor(MoxList* list, uint32_t count) {
  uint64_t needed = uint64_t{list->count} + count;
  if (needed <= list->capacity) return true;
  uint64_t grown = list->capacity + list->capacity / 2;
  return needed <= 0xFFFFFFFFu &&
         MoxList::Reserve(list, static_cast<uint32_t>(grown > needed && grown <= 0xFFFFFFFFu
                                                          ? grown
                                                          : needed));
}

// Puts the quoted items onto the end of a kept list's text, which holds `held` items. The
// forms leave the buffer meanwhile (its growth would drop them); a growth that fails is
// cut back to the old text, and false returned.
bool GrowText(MoxValue* text, uint32_t held, uint32_t count, const MoxValue* const* items,
              const bool* bare) {
  MoxCachedForm* kept = text->buffer->cache;
  text->buffer->cache = nullptr;
  uint32_t before = MoxValue::Length(text);
  for (uint32_t i = 0; i < count; ++i) {
    const bool separate = held + i > 0;
    uint32_t length = MoxValue::Length(items[i]);
    if (i < 8 && bare[i] && length < 64) {  // the usual item: one append of " item"
      MoxBuffer* buffer = text->buffer;
      const uint32_t added = length + (separate ? 1 : 0);
      if (buffer->refs == 1 && uint64_t{buffer->length} + added <= buffer->capacity) {
        char* at = buffer->Bytes() + buffer->length;  // room enough: written in place
        if (separate) *at++ = ' ';
        std::memcpy(at, MoxValue::Data(items[i]), length);
        buffer->length += added;
        buffer->Bytes()[buffer->length] = 0;
        continue;
      }
      char piece[65];
      piece[0] = ' ';
      std::memcpy(piece + 1, MoxValue::Data(items[i]), length);
      MoxValue::AppendBytes(text, separate ? piece : piece + 1, length + (separate ? 1 : 0));
      continue;
    }
    if (separate) MoxValue::AppendChar(text, ' ');
    MoxAppendQuoted(text, items[i]);
  }
  text->buffer->cache = kept;
  text->buffer->numbers = 0;
  if (!moxAllocationFailed) return true;
  text->buffer->length = before;
  text->buffer->Bytes()[before] = 0;
  return false;
}

// MoxAppendToVariable of one item, the commonest case, without the staging of several.
bool AppendOneItem(MoxValue* text, MoxList* list, const MoxValue* item, MoxValuePtr* result) {
  bool bare = false;
  if (!AppendableItem(item, bare) || !RoomFor(list, 1)) return false;
  MoxValuePtr copy = MoxValue::Clone(item);
  if (!copy || moxAllocationFailed || !GrowText(text, list->count, 1, &item, &bare))
    return false;
  list->items[list->count++] = copy.release();
  if (result) *result = MoxValue::Clone(text);
  return true;
}

}  // namespace

bool MoxAppendToVariable(MoxRuntime* runtime, MoxVar* var, uint32_t count,
                         const MoxValue* const* items, MoxValuePtr* result) {
  if (runtime->callbacks.varAssign || runtime->callbacks.varFetch) return false;
  if (!var || var->watch || !var->value || !var->value->buffer || var->value->buffer->refs != 1)
    return false;
  MoxValue* text = var->value.get();
  MoxValue::Data(text);  // a pending text is written: a failed growth cuts back to it
  MoxValueForms* forms = MoxFormsOf(text);
  if (!forms || !forms->itemsCanonical || !forms->items) return false;
  MoxList* list = forms->items.get();
  if (count == 1) return AppendOneItem(text, list, items[0], result);
  bool bare[8];
  for (uint32_t i = 0; i < count; ++i) {
    bool plain = false;
    if (!AppendableItem(items[i], plain)) return false;
    if (i < 8) bare[i] = plain;
  }
  if (!RoomFor(list, count)) return false;
  MoxValuePtr copies[8];
  MoxListPtr spill;  // clones of items beyond the first eight
  if (count > 8 && !(spill = MoxList::Create())) return false;
  for (uint32_t i = 0; i < count; ++i) {
    MoxValuePtr copy = MoxValue::Clone(items[i]);
    if (!copy) return false;
    if (i < 8)
      copies[i] = std::move(copy);
    else
      MoxList::Append(spill.get(), std::move(copy));
  }
  if (moxAllocationFailed || !GrowText(text, list->count, count, items, bare)) return false;
  for (uint32_t i = 0; i < count; ++i)
    MoxList::Append(list, i < 8 ? std::move(copies[i]) : MoxValuePtr(spill->items[i - 8]));
  if (spill) spill->count = 0;  // its items moved to the kept list
  if (result) *result = MoxValue::Clone(text);
  return true;
}
