// The interpreter's platform unit for Windows (built with MinGW-w64).
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00  // GetCurrentThreadStackLimits: Windows 8 and later
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <clocale>
#include <cstdlib>

#include "platform.h"
#include "stack_guard.h"

// The whole reservation counts: its pages are committed as the stack grows.
uintptr_t MoxReadStackLimit() {
  ULONG_PTR low = 0, high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  if (low == 0 || high <= low) return 1;
  return MoxStackLimitAbove(static_cast<uintptr_t>(low), static_cast<std::size_t>(high - low));
}

double MoxStrtodInCLocale(const char* text) {
  static const _locale_t cLocale = _create_locale(LC_ALL, "C");
  return _strtod_l(text, nullptr, cLocale);
}

MoxFileReader::MoxFileReader(const std::string& name) {
  fd_ = ::_open(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  struct _stat64 info;
  if (fd_ < 0 || ::_fstat64(fd_, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return;
  regular_ = true;
  size_ = static_cast<uint64_t>(info.st_size);
}

MoxFileReader::~MoxFileReader() {
  if (fd_ >= 0) ::_close(fd_);
}

int64_t MoxFileReader::Read(char* into, std::size_t bytes) {
  // _read takes an unsigned count; the pieces asked for are far smaller.
  const unsigned count = bytes > 0x40000000u ? 0x40000000u : static_cast<unsigned>(bytes);
  return ::_read(fd_, into, count);
}
