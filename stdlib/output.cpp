// Output and file natives: "write", "print", "read", "store" and "source". Each goes
// through its callback slot when the host installed one, else to standard output or the
// file system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "natives.h"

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

// The contents of a regular file up to its first zero byte, or null when it cannot be
// opened or is not a regular file: a folder, pipe or device has no size to read by and
// might never end.
MoxValuePtr ReadRegularFile(const std::string& name) {
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    return nullptr;
  }
  struct stat info;
  MoxValuePtr result;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && std::fseek(file, 0, SEEK_END) == 0) {
    long size = std::ftell(file);
    std::string bytes;
    if (size >= 0 && static_cast<unsigned long>(size) <= 0xFFFFFFFEu &&
        std::fseek(file, 0, SEEK_SET) == 0) {
      bytes.resize(static_cast<std::size_t>(size));
      bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
      result = MoxValue::FromText(bytes.c_str());
    }
  }
  std::fclose(file);
  return result;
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
  return ReadRegularFile(name);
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
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  bool closed = std::fclose(file) == 0;
  return written && closed ? MoxValue::Clone(argv[1]) : nullptr;
}

// source FILE: evaluates the file's text where it is called (not at function level, so a
// "return" in the file also ends the caller).
MOX_NATIVE(MoxNativeSource) {
  if (argc == 0) return nullptr;
  std::string name(MoxArgText(argc, argv, 0));
  MoxReadProc fetch =
      runtime->callbacks.source ? runtime->callbacks.source : runtime->callbacks.read;
  MoxValuePtr text = fetch ? TakeCallbackText(fetch(runtime, name.c_str())) : ReadRegularFile(name);
  if (!text) return nullptr;
  return MoxRuntime::Evaluate(runtime, MoxValue::ToText(text.get()), 0, 0);
}
