// Lists kept beside their texts: the items a text reads as, held as runs of the text's own
// bytes, so that counting, indexing and walking an unchanged list does not read it again,
// a list of millions of items costs a few bytes an item, and appending to a variable's
// list adds to its end.
#include <cstring>
#include <new>
#include <vector>

#include "alloc_state.h"
#include "forms.h"
#include "mox.h"
#include "text.h"
#include "work_poll.h"

bool MoxItems::AddRun(uint32_t offset, uint32_t length) {
  // The items count against the value limit as the bytes of a value would. (An item of 2 GiB
  // or more, which its length's kOwn bit cannot tell, is beyond what a list may hold.)
  if (length >= kOwn || (uint64_t{runs.size()} + 1) * sizeof(Run) + own.size() > MoxMaxLength()) {
    MoxNoteAllocationFailure();
    return false;
  }
  try {
    runs.push_back({offset, length});
    return true;
  } catch (const std::bad_alloc&) {
    MoxNoteAllocationFailure();
    return false;
  }
}

bool MoxItems::AddOwn(std::string_view bytes) {
  if (bytes.size() >= kOwn || own.size() + bytes.size() >= 0xFFFFFFFFu ||
      (uint64_t{runs.size()} + 1) * sizeof(Run) + own.size() + bytes.size() > MoxMaxLength()) {
    MoxNoteAllocationFailure();
    return false;
  }
  try {
    const auto offset = static_cast<uint32_t>(own.size());
    own.append(bytes);
    runs.push_back({offset, static_cast<uint32_t>(bytes.size()) | kOwn});
    return true;
  } catch (const std::bad_alloc&) {
    MoxNoteAllocationFailure();
    return false;
  }
}

struct MoxItems::Made {
  std::vector<MoxValuePtr> kept;  // by index; grows with the items (appending adds runs)
};

MoxItems::MoxItems() = default;
MoxItems::~MoxItems() = default;

namespace {

// Reads a short item that may be a number as one at once: a loop over numbers reads each
// as one, which the reading kept on the value then serves.
void ReadNumber(MoxValue* value) {
  const uint32_t length = MoxValue::Length(value);
  if (length == 0 || length > 15) return;
  const char first = MoxValue::Data(value)[0];
  if ((first >= '0' && first <= '9') || first == '-') MoxValue::ToDouble(value);
}

// Whether the value of an item of these bytes is kept, see MoxItems::made.
bool KeepsItem(const MoxItems& items, std::string_view bytes) {
  if (bytes.size() >= MoxItems::kKeptValue) return true;
  if (!items.lasting) return false;
  if (items.madeAfresh / 2 > items.Count()) return true;
  ++items.madeAfresh;
  return false;
}

inline __attribute__((always_inline)) MoxValuePtr ItemAfresh(std::string_view bytes) {
  MoxValuePtr value = MoxValue::FromBytes(bytes.data(), bytes.size());
  ReadNumber(value.get());
  return value;
}

}  // namespace

MoxValuePtr MoxItemValue(const MoxItems& items, const MoxValue* text, uint32_t i) {
  const MoxItems::Run run = items.runs[i];
  // An item that is the whole text shares its bytes, as reading it would.
  if (!(run.length & MoxItems::kOwn) && run.offset == 0 && run.length == MoxValue::Length(text))
    return MoxValue::Clone(text);
  // A kept item is kept for good (KeepsItem holds for it ever after).
  if (items.made && i < items.made->kept.size() && items.made->kept[i])
    return MoxValue::Clone(items.made->kept[i].get());
  const std::string_view bytes = items.Bytes(text, i);
  if (!KeepsItem(items, bytes)) return ItemAfresh(bytes);
  try {
    if (!items.made) items.made = std::make_unique<MoxItems::Made>();
    std::vector<MoxValuePtr>& kept = items.made->kept;
    if (kept.size() <= i) kept.resize(items.Count());
    if (!kept[i]) kept[i] = ItemAfresh(bytes);
    return MoxValue::Clone(kept[i].get());
  } catch (const std::bad_alloc&) {
    return ItemAfresh(bytes);
  }
}

MoxListPtr MoxCopyList(MoxRuntime* runtime, const MoxItems& items, const MoxValue* text) {
  MoxListPtr copy = MoxList::Create();
  if (!copy || !MoxList::Reserve(copy.get(), items.Count())) return copy;
  MoxWorkPoll poll(runtime);
  for (uint32_t i = 0; i < items.Count() && !poll.Step(); ++i)
    MoxList::Append(copy.get(), MoxItemValue(items, text, i));
  return copy;
}

const MoxItems* MoxListItems(MoxRuntime* runtime, const MoxValue* text) {
  MoxValueForms* forms = MoxFormsOf(text);
  if (!forms || forms->itemsUnsettled) return nullptr;
  if (forms->items) return forms->items.get();
  if (++forms->itemsUses < MoxRecordOnUse()) return nullptr;
  auto items = std::unique_ptr<MoxItems>(new (std::nothrow) MoxItems);
  if (!items) {
    MoxNoteAllocationFailure();
    return nullptr;
  }
  bool failedBefore = moxAllocationFailed;
  if (!MoxReadItems(runtime, text, *items)) {
    forms->itemsUnsettled = true;
    return nullptr;
  }
  // Items that could not be read whole are not kept; the note stays for the evaluator.
  if ((moxAllocationFailed && !failedBefore) || runtime->errorState != MoxErrorState::None)
    return nullptr;
  items->runs.shrink_to_fit();
  items->lasting = true;
  forms->items = std::move(items);
  return forms->items.get();
}

MoxListReader::MoxListReader(MoxRuntime* runtime, const MoxValue* text) {
  text_.buffer = text ? text->buffer : nullptr;  // one more holder, without a handle of its own
  if (text_.buffer) ++text_.buffer->refs;
  items_ = MoxListItems(runtime, &text_);
  if (items_ || runtime->errorState != MoxErrorState::None) return;
  if (MoxReadItems(runtime, &text_, read_.emplace()))
    items_ = &*read_;
  else
    list_ = MoxReadList(runtime, &text_);
}

uint32_t MoxListReader::Count() const {
  return items_ ? items_->Count() : MoxList::Count(list_.get());
}

std::string_view MoxListReader::Bytes(uint32_t i) const {
  if (items_) return items_->Bytes(&text_, i);
  const MoxValue* item = list_->items[i];
  return {MoxValue::Data(item), MoxValue::Length(item)};
}

MoxValuePtr MoxListReader::Value(uint32_t i) const {
  if (items_) return MoxItemValue(*items_, &text_, i);
  return MoxValue::Clone(list_->items[i]);
}

namespace {

// Appends the item to a list's quoted text (after a space when `separate`) and notes in
// `items`, when given, where it stands. False when the text could not grow (it may then
// hold part of the item: the caller cuts it back).
bool AppendItem(MoxValue* text, MoxItems* items, std::string_view bytes, const MoxQuoting& quoting,
                bool separate) {
  if (separate && !MoxValue::AppendChar(text, ' ')) return false;
  const uint32_t at = MoxValue::Length(text);
  if (!MoxAppendQuoted(text, bytes, quoting)) return false;
  if (!items) return true;
  const auto length = static_cast<uint32_t>(bytes.size());
  if (!quoting.braces) return items->AddRun(at, length);
  if (!quoting.escapes) return items->AddRun(at + 1, length);
  return items->AddOwn(bytes);  // its escapes stand between its bytes
}

}  // namespace

MoxListWriter::MoxListWriter(bool keep) : text_(MoxValue::FromBytes(nullptr, 0)) {
  if (!keep) return;
  items_.reset(new (std::nothrow) MoxItems);
  if (!items_) MoxNoteAllocationFailure();
}

void MoxListWriter::Add(std::string_view bytes) {
  if (!text_) return;
  const MoxQuoting quoting = MoxQuotingOf(bytes);
  if (quoting.zero) items_.reset();
  const bool separate = !first_;
  first_ = false;
  if (!AppendItem(text_.get(), items_.get(), bytes, quoting, separate)) {
    MoxNoteAllocationFailure();
    text_.reset();
  }
}

MoxValuePtr MoxListWriter::Finish() {
  if (!text_) return nullptr;
  if (items_ && !moxAllocationFailed) {
    MoxValueForms* forms = MoxFormsOf(text_.get());
    if (forms && !forms->items && !forms->itemsUnsettled) {
      items_->canonical = true;
      items_->runs.shrink_to_fit();
      items_->lasting = true;
      forms->items = std::move(items_);
    }
  }
  return std::move(text_);
}

namespace {

// MoxAppendToVariable of one plain word that fits the text's room, the commonest case (a
// list built an item at a time): written in place, its run noted. False, having done
// nothing, for any other item.
bool AppendOneItem(MoxValue* text, MoxItems* kept, const MoxValue* item, MoxValuePtr* result) {
  // A number's text not yet written is its digits, after a minus sign (which quoting
  // braces) when it is negative.
  const MoxBuffer* pending =
      item && item->buffer && (item->buffer->numbers & MOX_TEXT_PENDING) ? item->buffer : nullptr;
  const std::string_view bytes(MoxValue::Data(item), MoxValue::Length(item));
  MoxQuoting quoting;
  if (pending)
    quoting.braces = pending->integer < 0;
  else
    quoting = MoxQuotingOf(bytes);
  MoxBuffer* buffer = text->buffer;
  const bool separate = kept->Count() > 0;
  const uint64_t added = bytes.size() + (separate ? 1 : 0);
  if (quoting.zero || quoting.braces || uint64_t{buffer->length} + added > buffer->capacity)
    return false;
  if (!kept->AddRun(buffer->length + (separate ? 1 : 0), static_cast<uint32_t>(bytes.size()))) {
    MoxTakeAllocationFailure();
    return false;
  }
  char* at = buffer->Bytes() + buffer->length;
  if (separate) *at++ = ' ';
  std::memcpy(at, bytes.data(), bytes.size());
  buffer->length += static_cast<uint32_t>(added);
  buffer->Bytes()[buffer->length] = 0;
  buffer->numbers = 0;
  if (result) *result = MoxValue::Clone(text);
  return true;
}

// After a growth in place, which kept the items up to date: the text's other forms (its
// recorded code, list and expression) are of the old bytes, and are read again from the new.
void KeepOnlyItems(MoxValueForms& forms) {
  MoxValueForms fresh;
  fresh.items = std::move(forms.items);
  fresh.itemsUses = forms.itemsUses;
  forms = std::move(fresh);
}

}  // namespace

MoxValuePtr MoxAppendInPlace(MoxRuntime* runtime, std::string_view name, uint32_t count,
                             const MoxValue* const* items) {
  if (runtime->callbacks.varAssign || runtime->callbacks.varFetch) return nullptr;
  MoxValuePtr text;
  if (!MoxAppendToVariable(runtime, MoxRuntime::FindVariable(runtime, runtime->env, name), count,
                           items, &text))
    return nullptr;
  return text;
}

bool MoxAppendToVariable(MoxRuntime* runtime, MoxVar* var, uint32_t count,
                         const MoxValue* const* items, MoxValuePtr* result) {
  if (runtime->callbacks.varAssign || runtime->callbacks.varFetch) return false;
  if (!var || var->watch || !var->value || !var->value->buffer || var->value->buffer->refs != 1)
    return false;
  MoxValue* text = var->value.get();
  MoxValue::Data(text);  // a pending text is written: a failed growth cuts back to it
  MoxValueForms* forms = MoxFormsOf(text);
  if (!forms || !forms->items || !forms->items->canonical) return false;
  MoxItems* kept = forms->items.get();
  if (count == 1 && AppendOneItem(text, kept, items[0], result)) {
    KeepOnlyItems(*forms);
    return true;
  }
  for (uint32_t i = 0; i < count; ++i)
    if (std::memchr(MoxValue::Data(items[i]), 0, MoxValue::Length(items[i]))) return false;
  // The forms leave the buffer while it grows (growth would drop them); a growth that
  // fails is cut back to the old text and items, and the usual way taken.
  MoxCachedForm* cache = text->buffer->cache;
  text->buffer->cache = nullptr;
  const uint32_t before = MoxValue::Length(text);
  const std::size_t runsBefore = kept->runs.size(), ownBefore = kept->own.size();
  bool grown = true;
  for (uint32_t i = 0; i < count && grown; ++i) {
    const std::string_view bytes(MoxValue::Data(items[i]), MoxValue::Length(items[i]));
    grown = AppendItem(text, kept, bytes, MoxQuotingOf(bytes), kept->Count() > 0);
  }
  if (!grown || moxAllocationFailed) {
    MoxTakeAllocationFailure();
    text->buffer->length = before;
    text->buffer->Bytes()[before] = 0;
    kept->runs.resize(runsBefore);
    kept->own.resize(ownBefore);
  }
  text->buffer->cache = cache;
  text->buffer->numbers = 0;
  if (!grown) return false;
  KeepOnlyItems(*forms);
  if (result) *result = MoxValue::Clone(text);
  return true;
}
