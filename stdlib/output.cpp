// Output and file natives: "write", "print", "read", "store" and "source". Each goes
// through its callback slot when the host installed one, else to standard output or the
// file system.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <cstdlib>
#include <string>

#include "alloc_state.h"
#include "natives.h"
#include "platform.h"

MoxValuePtr MoxJoinArguments(uint32_t argc, const MoxValue* const* argv) {
  MoxValuePtr joined = MoxValue::FromBytes(nullptr, 0);
  for (uint32_t i = 0; i < argc && joined; ++i) {
    if (i > 0) MoxValue::AppendChar(joined.get(), ' ');
    MoxValue::AppendValue(joined.get(), argv[i]);
  }
  return joined;
}

// write words...: the words joined by spaces, written even when empty; no newline.
MoxValuePtr MoxNativeWrite(MoxRuntime* runtime, uint32_t argc, const MoxValue* const* argv) {
  MoxValuePtr joined = MoxJoinArguments(argc, argv);
  MoxRuntime::Write(runtime, MoxValue::ToText(joined.get()));
  return nullptr;
}

// print words...: "write", then the newline as a write of its own.
MoxValuePtr MoxNativePrint(MoxRuntime* runtime, uint32_t argc, const MoxValue* const* argv) {
  MoxNativeWrite(runtime, argc, argv);
  MoxRuntime::Write(runtime, "\n");
  return nullptr;
}

namespace {

// Files are read and written a piece at a time, so that an interrupt or the time budget
// is heard between pieces and no second copy of a large file is ever made.
constexpr std::size_t kFilePiece = std::size_t{1} << 20;

// The contents of a regular file up to its first zero byte, or null when it cannot be
// opened or is not a regular file: a folder, pipe or device has no size to read by and
// might never end. A file larger than a value may be is "out of memory" (noted for the
// evaluator), and so is one that grows beyond it while it is read.
MoxValuePtr ReadRegularFile(MoxRuntime* runtime, const std::string& name) {
  MoxFileReader file(name);
  if (!file.IsRegular()) return nullptr;
  const uint64_t limit = MoxRuntime::MaxValueLength();
  if (file.Size() > limit) {
    MoxNoteAllocationFailure();
    return nullptr;
  }
  MoxValuePtr text = MoxValue::FromBytes(nullptr, 0);
  if (text && file.Size() > 0) MoxValue::Reserve(text.get(), static_cast<std::size_t>(file.Size()));
  std::unique_ptr<char[]> piece(new (std::nothrow) char[kFilePiece]);
  bool done = !text || !piece || moxAllocationFailed;
  while (!done) {
    if (MoxRuntime::CheckInterrupt(runtime)) break;
    const int64_t got = file.Read(piece.get(), kFilePiece);
    if (got <= 0) break;
    const auto size = static_cast<std::size_t>(got);
    const void* zero = std::memchr(piece.get(), 0, size);
    const std::size_t kept = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - piece.get()) : size;
    if (MoxValue::Length(text.get()) + uint64_t{kept} > limit) {
      MoxNoteAllocationFailure();
      break;
    }
    done = !MoxValue::AppendBytes(text.get(), piece.get(), kept) || zero;
  }
  if (!piece) MoxNoteAllocationFailure();
  return text;
}

// A text from a read or source callback, which the interpreter frees.
MoxValuePtr TakeCallbackText(char* text) {
  if (!text) return nullptr;
  MoxValuePtr value = MoxValue::FromText(text);
  std::free(text);
  return value;
}

}  // namespace

// read FILE: the file's contents up to the first zero byte; empty when it cannot be read.
MOX_NATIVE(MoxNativeRead) {
  if (argc == 0) return nullptr;
  std::string name(MoxArgText(argc, argv, 0));
  if (runtime->callbacks.read)
    return TakeCallbackText(runtime->callbacks.read(runtime, name.c_str()));
  return ReadRegularFile(runtime, name);
}

// store FILE VALUE: writes the value's text to the file; returns the value, or empty when
// the file could not be written completely.
MOX_NATIVE(MoxNativeStore) {
  if (argc < 2) return nullptr;
  std::string name(MoxArgText(argc, argv, 0));
  if (runtime->callbacks.store) {
    runtime->callbacks.store(runtime, name.c_str(), MoxValue::ToText(argv[1]));
    return MoxValue::Clone(argv[1]);
  }
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return nullptr;
  std::string_view text = MoxValue::TextView(argv[1]);
  bool written = true;
  for (std::size_t at = 0; written && at < text.size(); at += kFilePiece) {
    if (MoxRuntime::CheckInterrupt(runtime)) break;
    std::size_t size = std::min(kFilePiece, text.size() - at);
    written = std::fwrite(text.data() + at, 1, size, file) == size;
  }
  bool closed = std::fclose(file) == 0;
  return written && closed && !runtime->interrupted ? MoxValue::Clone(argv[1]) : nullptr;
}

// source FILE: evaluates the file's text where it is called (not at function level, so a
// "return" in the file also ends the caller).
MOX_NATIVE(MoxNativeSource) {
  if (argc == 0) return nullptr;
  std::string name(MoxArgText(argc, argv, 0));
  MoxReadProc fetch =
      runtime->callbacks.source ? runtime->callbacks.source : runtime->callbacks.read;
  MoxValuePtr text = fetch ? TakeCallbackText(fetch(runtime, name.c_str())) : ReadRegularFile(runtime, name);
  if (!text) return nullptr;
  return MoxRuntime::Evaluate(runtime, MoxValue::ToText(text.get()), 0, 0);
}
