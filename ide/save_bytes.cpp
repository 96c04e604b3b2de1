#include "save_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <utility>

namespace {

// A descriptor being written and, until it is committed, the temporary file it names:
// closed and removed on every way out of a save that did not get that far.
struct TSaveTarget {
  int fd = -1;
  QByteArray temporary;  // native name; empty for a direct write and once renamed
  TSaveTarget() = default;
  TSaveTarget(const TSaveTarget&) = delete;
  TSaveTarget& operator=(const TSaveTarget&) = delete;
  ~TSaveTarget() {
    if (fd >= 0) ::close(fd);
    if (!temporary.isEmpty()) ::unlink(temporary.constData());
  }
};

// A link is saved through: the file it leads to is replaced, the link stays. A link that
// leads nowhere yet creates the file it names.
QString ResolvedTarget(const QString& path) {
  const QFileInfo info(path);
  if (!info.isSymLink()) return path;
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

// Creates a new hidden file beside target (the kernel applies the umask to its mode).
// 0 when it is open in out, else the errno of the last attempt.
int OpenTemporary(const MoxSaveCalls& calls, const QString& target, TSaveTarget* out) {
  const QFileInfo info(target);
  const QString stem = info.path() + "/." + info.fileName() + ".";
  for (int attempt = 0; attempt < 16; ++attempt) {
    QByteArray name =
        QFile::encodeName(stem + QString::number(QRandomGenerator::global()->generate(), 16));
    const int fd = calls.open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      out->fd = fd;
      out->temporary = std::move(name);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

bool WriteAll(const MoxSaveCalls& calls, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = calls.write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0 || static_cast<size_t>(written) > bytes.size()) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// A full disk or a failing device may show only at the sync or the close, never at the
// write that put the bytes into the cache: each is checked before the file counts as saved.
bool WriteSyncClose(const MoxSaveCalls& calls, TSaveTarget* file, std::string_view bytes) {
  if (!WriteAll(calls, file->fd, bytes) || calls.fsync(file->fd) != 0) return false;
  return calls.close(std::exchange(file->fd, -1)) == 0;
}

// Opens where the bytes go: a temporary file with the old file's permissions, or (where
// the folder refuses new files and the caller allows it) the file itself.
bool OpenForSave(const MoxSaveCalls& calls, const QString& target, MoxSaveFallback fallback,
                 TSaveTarget* file) {
  const QByteArray native = QFile::encodeName(target);
  struct stat old {};
  const bool exists = ::stat(native.constData(), &old) == 0;
  // Replacing a file that its permissions keep from being written would get round them.
  if (exists && ::access(native.constData(), W_OK) != 0) return false;
  const int error = OpenTemporary(calls, target, file);
  if (error == 0) return !exists || ::fchmod(file->fd, old.st_mode & 07777) == 0;
  if (fallback != MoxSaveFallback::kDirectWrite || (error != EACCES && error != EPERM))
    return false;
  file->fd = calls.open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return file->fd >= 0;
}

}  // namespace

MoxSaveCalls MoxSystemSaveCalls() {
  return {
      [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      [](int fd, const void* data, size_t size) { return ::write(fd, data, size); },
      [](int fd) { return ::fsync(fd); },
      [](int fd) { return ::close(fd); },
      [](const char* from, const char* to) { return ::rename(from, to); },
  };
}

bool MoxSaveBytes(const QString& path, std::string_view bytes, MoxSaveFallback fallback) {
  static const MoxSaveCalls system = MoxSystemSaveCalls();
  return MoxSaveBytes(path, bytes, fallback, system);
}

bool MoxSaveBytes(const QString& path, std::string_view bytes, MoxSaveFallback fallback,
                  const MoxSaveCalls& calls) {
  const QString target = ResolvedTarget(path);
  TSaveTarget file;
  if (!OpenForSave(calls, target, fallback, &file) || !WriteSyncClose(calls, &file, bytes))
    return false;
  if (file.temporary.isEmpty()) return true;  // written in place
  if (calls.rename(file.temporary.constData(), QFile::encodeName(target).constData()) != 0)
    return false;
  file.temporary.clear();
  return true;
}
