// The little the interpreter asks of the operating system, in one unit per platform
// (platform_posix.cpp, platform_windows.cpp); everything else is standard C++.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// strtod in the C locale, whatever the program's locale: for numbers beyond a double's range,
// which std::from_chars leaves unset.
double MoxStrtodInCLocale(const char* text);

// A file opened for reading, in binary, closed when it goes. Only a regular file counts: a
// folder, pipe or device has no size to read by and might never end.
class MoxFileReader {
 public:
  explicit MoxFileReader(const std::string& name);
  ~MoxFileReader();
  MoxFileReader(const MoxFileReader&) = delete;
  MoxFileReader& operator=(const MoxFileReader&) = delete;
  bool IsRegular() const { return regular_; }
  uint64_t Size() const { return size_; }
  // Reads up to `bytes` into `into`: how many were read, 0 at the end, -1 on an error.
  int64_t Read(char* into, std::size_t bytes);

 private:
  int fd_ = -1;
  bool regular_ = false;
  uint64_t size_ = 0;
};
