// Writing a user's file: either every byte reaches the disk and replaces the old file, or
// the save reports its failure.
#pragma once

#include <sys/types.h>

#include <QString>
#include <functional>
#include <string_view>

// What a save does where the folder allows no temporary file beside the file.
enum class MoxSaveFallback {
  kNone,        // fail: the old file stays as it was
  kDirectWrite  // write into the file itself; a failure then still fails the save
};

// The system calls a save goes through, so that a test can stand in a failing one for any
// step. They keep the system's contract: -1 with errno set on failure, and close releases
// the descriptor even when it fails.
struct MoxSaveCalls {
  std::function<int(const char* path, int flags, mode_t mode)> open;
  std::function<ssize_t(int fd, const void* data, size_t size)> write;
  std::function<int(int fd)> fsync;
  std::function<int(int fd)> close;
  std::function<int(const char* from, const char* to)> rename;
};

// The system's own calls.
MoxSaveCalls MoxSystemSaveCalls();

// Writes the bytes as the file at path: a symbolic link's target when path is a link, with
// an existing file's permissions, else new-file permissions under the umask. The bytes go
// into a temporary file beside it that takes the file's place only once all of them are
// written and synced. False when anything fails; the old file then keeps its bytes (except
// in a direct write) and no temporary file is left.
bool MoxSaveBytes(const QString& path, std::string_view bytes, MoxSaveFallback fallback);
bool MoxSaveBytes(const QString& path, std::string_view bytes, MoxSaveFallback fallback,
                  const MoxSaveCalls& calls);
