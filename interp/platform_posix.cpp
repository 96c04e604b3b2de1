// The interpreter's platform unit for Linux and other POSIX systems.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>

#include "platform.h"
#include "stack_guard.h"

// Asks pthreads for the calling thread's own stack, its lowest address and size, and has
// MoxStackLimitAbove derive the limit; each failure answers 1 instead.
uintptr_t MoxReadStackLimit() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 1;
  void* low = nullptr;
  std::size_t size = 0;
  int failed = pthread_attr_getstack(&attr, &low, &size);
  // Destroyed before the checks, so the failure return frees it too.
  pthread_attr_destroy(&attr);
  if (failed || !low || size == 0) return 1;
  return MoxStackLimitAbove(reinterpret_cast<uintptr_t>(low), size);
}

double MoxStrtodInCLocale(const char* text) {
  // Made once, on the first call, and kept for the life of the program.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtod_l(text, nullptr, cLocale);
}

MoxFileReader::MoxFileReader(const std::string& name) {
  // Without O_NONBLOCK, opening a pipe that has no writer would hang here, before fstat could
  // reject it.
  fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info;
  // A rejected descriptor stays in fd_ for the destructor to close.
  if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return;
  regular_ = true;
  size_ = static_cast<uint64_t>(info.st_size);
}

MoxFileReader::~MoxFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t MoxFileReader::Read(char* into, std::size_t bytes) {
  for (;;) {
    ssize_t got = ::read(fd_, into, bytes);
    // A signal arrived before any byte was read: not an error, so read again.
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}
