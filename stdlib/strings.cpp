// String natives: "char", "charat", "codeat", "substr", "strpos", "length", "trim",
// "ltrim", "rtrim", "strcmp", "streq" and "repstr". They work on bytes of the arguments'
// texts (up to a first zero byte); positions are the low 32 bits of an integer, unsigned.
#include <algorithm>
#include <string>

#include "alloc_state.h"
#include "natives.h"
#include "work_poll.h"

namespace {

// The byte at the position argument, or -1 when it is past the text.
int ByteAt(uint32_t argc, const MoxValue* const* argv) {
  std::string_view text = MoxArgText(argc, argv, 0);
  uint32_t position = MoxArgPosition(argv[1]);
  return position < text.size() ? static_cast<unsigned char>(text[position]) : -1;
}

const std::string_view kBlanks(" \f\n\r\t\v");

MoxValuePtr TrimText(uint32_t argc, const MoxValue* const* argv, bool fromLeft, bool fromRight) {
  if (argc == 0) return nullptr;
  std::string_view text = MoxArgText(argc, argv, 0);
  std::string_view set = argc > 1 ? MoxArgText(argc, argv, 1) : kBlanks;
  if (fromLeft)
    while (!text.empty() && set.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
  if (fromRight)
    while (!text.empty() && set.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return MoxValue::FromText(text);
}

// Replacing one occurrence at a time, each pass searching from the start, gives the same
// text as this single forward walk: a replacement at p cannot make a match begin before
// p - |from| + 1, so each search resumes there. The text still to search is kept reversed,
// so that bytes handed back for another look and bytes taken off its front both cost
// only their own length.
std::string ReplaceAll(MoxRuntime* runtime, std::string_view text, std::string_view from,
                       std::string_view to, bool& tooLong) {
  std::string done;                              // final: no match can begin here
  std::string rest(text.rbegin(), text.rend());  // still to search, last byte first
  const std::string reversedFrom(from.rbegin(), from.rend());
  const std::size_t f = from.size();
  std::size_t resume = 0;  // where in `done` the next search must begin
  for (;;) {
    if (resume < done.size()) {
      rest.append(done.rbegin(), done.rend() - static_cast<std::ptrdiff_t>(resume));
      done.resize(resume);
    }
    // The last occurrence in the reversed text is the first one in reading order.
    std::size_t hit = rest.rfind(reversedFrom);
    if (hit == std::string::npos) break;
    done.append(rest.rbegin(), rest.rend() - static_cast<std::ptrdiff_t>(hit + f));
    rest.resize(hit);
    std::size_t p = done.size();
    done.append(to);
    resume = p + 1 > f ? p + 1 - f : 0;
    if (MoxRuntime::CheckInterrupt(runtime)) return {};
    if (done.size() + rest.size() > MoxRuntime::MaxValueLength()) {
      tooLong = true;
      return {};
    }
  }
  done.append(rest.rbegin(), rest.rend());
  return done;
}

// ReplaceAll of a one-byte `from` that `to` does not hold: no replacement can make a new
// match, so every occurrence is replaced once, left to right, in one pass.
MoxValuePtr ReplaceByte(MoxRuntime* runtime, std::string_view text, char from,
                        std::string_view to) {
  const auto hits = static_cast<uint64_t>(std::count(text.begin(), text.end(), from));
  const uint64_t length = text.size() - hits + hits * to.size();
  if (length > MoxRuntime::MaxValueLength()) {
    MoxNoteAllocationFailure();
    return nullptr;
  }
  MoxValuePtr out = MoxValue::FromBytes(nullptr, 0);
  if (!out || !MoxValue::Reserve(out.get(), length)) return nullptr;
  std::size_t start = 0;
  MoxWorkPoll poll(runtime);
  for (std::size_t at; (at = text.find(from, start)) != std::string_view::npos; start = at + 1) {
    if (poll.Step()) return nullptr;
    MoxValue::AppendBytes(out.get(), text.data() + start, at - start);
    MoxValue::AppendBytes(out.get(), to.data(), to.size());
  }
  MoxValue::AppendBytes(out.get(), text.data() + start, text.size() - start);
  return out;
}

}  // namespace

// char CODE: the one-byte text of the code's low 8 bits (empty for 0).
MOX_NATIVE(MoxNativeChar) {
  (void)runtime;
  if (argc == 0) return nullptr;
  char byte = static_cast<char>(MoxValue::ToInteger(argv[0]) & 255);
  return byte ? MoxValue::FromBytes(&byte, 1) : nullptr;
}

// charat TEXT POSITION: the byte there as a one-byte text.
MOX_NATIVE(MoxNativeCharAt) {
  (void)runtime;
  if (argc < 2) return nullptr;
  int byte = ByteAt(argc, argv);
  if (byte < 0) return nullptr;
  char c = static_cast<char>(byte);
  return MoxValue::FromBytes(&c, 1);
}

// codeat TEXT POSITION: the byte there as a signed 8-bit number.
MOX_NATIVE(MoxNativeCodeAt) {
  (void)runtime;
  if (argc < 2) return nullptr;
  int byte = ByteAt(argc, argv);
  if (byte < 0) return nullptr;
  return MoxValue::FromInteger(static_cast<signed char>(byte));
}

// substr TEXT START [END]: the bytes from START up to, not including, END.
MOX_NATIVE(MoxNativeSubstr) {
  (void)runtime;
  if (argc < 2) return nullptr;
  std::string_view text = MoxArgText(argc, argv, 0);
  uint64_t start = MoxArgPosition(argv[1]);
  uint64_t end = argc > 2 ? MoxArgPosition(argv[2]) : text.size();
  if (end > text.size()) end = text.size();
  if (start >= end) return nullptr;
  return MoxValue::FromText(text.substr(start, end - start));
}

// strpos TEXT PART [START]: where PART first occurs at or after START, or -1.
MOX_NATIVE(MoxNativeStrPos) {
  (void)runtime;
  if (argc < 2) return MoxValue::FromInteger(-1);
  std::string_view text = MoxArgText(argc, argv, 0);
  uint64_t start = 0;
  if (argc > 2) {
    start = MoxArgPosition(argv[2]);
    if (start >= text.size()) return MoxValue::FromInteger(-1);
  }
  std::size_t found = text.find(MoxArgText(argc, argv, 1), start);
  return MoxValue::FromInteger(found == std::string_view::npos ? -1 : static_cast<int64_t>(found));
}

// length TEXTS...: the length of the texts joined by single spaces.
MOX_NATIVE(MoxNativeLength) {
  (void)runtime;
  int64_t total = argc > 0 ? static_cast<int64_t>(argc) - 1 : 0;
  for (uint32_t i = 0; i < argc; ++i)
    total += static_cast<int64_t>(MoxArgText(argc, argv, i).size());
  return MoxValue::FromInteger(total);
}

// trim / ltrim / rtrim TEXT [SET]: the text without leading and/or trailing bytes of SET
// (blanks by default).
MOX_NATIVE(MoxNativeTrim) {
  (void)runtime;
  return TrimText(argc, argv, true, true);
}
MOX_NATIVE(MoxNativeLtrim) {
  (void)runtime;
  return TrimText(argc, argv, true, false);
}
MOX_NATIVE(MoxNativeRtrim) {
  (void)runtime;
  return TrimText(argc, argv, false, true);
}

// strcmp A B: the byte difference at the first mismatch (unsigned bytes), or 0.
MOX_NATIVE(MoxNativeStrCmp) {
  (void)runtime;
  if (argc < 2) return nullptr;
  const auto* a = reinterpret_cast<const unsigned char*>(MoxValue::ToText(argv[0]));
  const auto* b = reinterpret_cast<const unsigned char*>(MoxValue::ToText(argv[1]));
  while (*a && *a == *b) ++a, ++b;
  return MoxValue::FromInteger(int{*a} - int{*b});
}

// streq A B: 1 when the texts are equal, else 0.
MOX_NATIVE(MoxNativeStrEq) {
  (void)runtime;
  if (argc < 2) return nullptr;
  return MoxValue::FromInteger(MoxArgText(argc, argv, 0) == MoxArgText(argc, argv, 1));
}

// repstr TEXT FROM TO: every occurrence of FROM replaced by TO, as repeated passes from
// the start would leave it. A TO that contains FROM would never end and is an error.
MOX_NATIVE(MoxNativeRepStr) {
  if (argc == 0) return nullptr;
  if (argc < 3) return MoxValue::Clone(argv[0]);
  std::string_view text = MoxArgText(argc, argv, 0);
  std::string_view from = MoxArgText(argc, argv, 1);
  std::string_view to = MoxArgText(argc, argv, 2);
  if (from.empty()) return nullptr;
  if (text.find(from) == std::string_view::npos) return MoxValue::FromText(text);
  if (to.find(from) != std::string_view::npos) {
    MoxRuntime::RaiseError(runtime, "repstr replacement contains the searched text");
    return nullptr;
  }
  if (from.size() == 1) return ReplaceByte(runtime, text, from[0], to);
  bool tooLong = false;
  std::string result = ReplaceAll(runtime, text, from, to, tooLong);
  if (runtime->errorState != MoxErrorState::None) return nullptr;
  if (tooLong) {
    MoxRaiseOutOfMemory(runtime, kMoxPendingPosition);
    return nullptr;
  }
  return MoxValue::FromText(std::string_view(result));
}
