// Keeps fuzz inputs away from the file system. Jailed code reads and writes files itself,
// past the sandbox's callbacks, so the targets are linked with --wrap for the calls that
// open files: while an input runs, every open fails as if permission were denied. The
// fuzzer's own files pass: the corpus is read and written outside inputs, and the crash
// report of an input (written while it runs) goes under the artifact prefix or, without
// one, to a file named like "crash-" and the input's 40-digit hash.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>

#include <string>
#include <string_view>

#include "sandbox.h"

namespace {

bool closed = false;
std::string artifactPrefix;

bool IsArtifactName(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (std::string_view kind : {"crash-", "leak-", "timeout-", "oom-", "slow-unit-"}) {
    if (name.substr(0, kind.size()) != kind) continue;
    std::string_view hash = name.substr(kind.size());
    if (hash.size() != 40) return false;
    for (char digit : hash)
      if (!((digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f'))) return false;
    return true;
  }
  return false;
}

bool Refused(const char* path) {
  if (!closed || !path) return false;
  std::string_view text(path);
  if (!artifactPrefix.empty() && text.substr(0, artifactPrefix.size()) == artifactPrefix)
    return false;
  return !IsArtifactName(text);
}

}  // namespace

namespace fuzz {

FilesClosed::FilesClosed() {
  closed = true;
}

FilesClosed::~FilesClosed() {
  closed = false;
}

void AllowArtifactsUnder(const std::string& prefix) {
  artifactPrefix = prefix;
}

}  // namespace fuzz

extern "C" {

int __real_open(const char* path, int flags, ...);
int __real_open64(const char* path, int flags, ...);
FILE* __real_fopen(const char* path, const char* mode);
FILE* __real_fopen64(const char* path, const char* mode);

namespace {

// open() or open64() of the path, unless an input is running and the path is not an
// artifact; the mode argument is there only when the flags create a file.
int OpenIfAllowed(int (*open)(const char*, int, ...), const char* path, int flags,
                  va_list args) {
  int mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, int) : 0;
  if (Refused(path)) return errno = EACCES, -1;
  return open(path, flags, mode);
}

}  // namespace

int __wrap_open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = OpenIfAllowed(__real_open, path, flags, args);
  va_end(args);
  return fd;
}

int __wrap_open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int fd = OpenIfAllowed(__real_open64, path, flags, args);
  va_end(args);
  return fd;
}

FILE* __wrap_fopen(const char* path, const char* mode) {
  if (Refused(path)) return errno = EACCES, nullptr;
  return __real_fopen(path, mode);
}

FILE* __wrap_fopen64(const char* path, const char* mode) {
  if (Refused(path)) return errno = EACCES, nullptr;
  return __real_fopen64(path, mode);
}

}  // extern "C"
