// Keeps fuzz inputs away from the file system. Jailed code reads and writes files itself,
// past the sandbox's callbacks, so the targets are linked with --wrap for the calls that
// open files: while an input runs, every open fails as if permission were denied. The
// fuzzer's own files (corpus, artifacts) are opened outside inputs and pass.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>

#include "sandbox.h"

namespace {
bool closed = false;
}

namespace fuzz {

FilesClosed::FilesClosed() {
  closed = true;
}

FilesClosed::~FilesClosed() {
  closed = false;
}

}  // namespace fuzz

extern "C" {

int __real_open(const char* path, int flags, ...);
int __real_open64(const char* path, int flags, ...);
FILE* __real_fopen(const char* path, const char* mode);
FILE* __real_fopen64(const char* path, const char* mode);

namespace {

int OpenMode(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, int) : 0;
}

}  // namespace

int __wrap_open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int mode = OpenMode(flags, args);
  va_end(args);
  if (closed) return errno = EACCES, -1;
  return __real_open(path, flags, mode);
}

int __wrap_open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int mode = OpenMode(flags, args);
  va_end(args);
  if (closed) return errno = EACCES, -1;
  return __real_open64(path, flags, mode);
}

FILE* __wrap_fopen(const char* path, const char* mode) {
  if (closed) return errno = EACCES, nullptr;
  return __real_fopen(path, mode);
}

FILE* __wrap_fopen64(const char* path, const char* mode) {
  if (closed) return errno = EACCES, nullptr;
  return __real_fopen64(path, mode);
}

}  // extern "C"
