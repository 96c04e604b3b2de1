// Saving a file's bytes: a failure at any step (write, sync, close, the rename that
// commits) fails the save, keeps the old file's bytes and leaves no temporary file; where
// the folder refuses a temporary file, the write goes into the file and still reports its
// failures. The system calls are stood in by failing ones through MoxSaveCalls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "save_bytes.h"

namespace {

enum class Fault {
  kNone,
  kWrite,            // the first write finds the disk full
  kWriteAfterPart,   // a short write, then a full disk
  kWriteNoProgress,  // a write that takes nothing and reports no error
  kInterrupted,      // a signal cuts the first write short: it is tried again
  kSync,
  kClose,
  kCommit,
};

// Fails the way the system does: -1 with errno.
template <typename... Args>
auto Failing(int error) {
  return [error](Args...) {
    errno = error;
    return -1;
  };
}

MoxSaveCalls CallsWith(Fault fault) {
  MoxSaveCalls calls = MoxSystemSaveCalls();
  const MoxSaveCalls system = MoxSystemSaveCalls();
  switch (fault) {
    case Fault::kNone:
      break;
    case Fault::kWrite:
      calls.write = [](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
      };
      break;
    case Fault::kWriteAfterPart:
      calls.write = [system, first = true](int fd, const void* data, size_t size) mutable {
        if (!std::exchange(first, false)) {
          errno = ENOSPC;
          return ssize_t{-1};
        }
        return system.write(fd, data, std::min<size_t>(size, 5));
      };
      break;
    case Fault::kWriteNoProgress:
      calls.write = [](int, const void*, size_t) { return ssize_t{0}; };
      break;
    case Fault::kInterrupted:
      calls.write = [system, first = true](int fd, const void* data, size_t size) mutable {
        if (!std::exchange(first, false)) return system.write(fd, data, size);
        errno = EINTR;
        return ssize_t{-1};
      };
      break;
    case Fault::kSync:
      calls.fsync = Failing<int>(EIO);
      break;
    case Fault::kClose:
      // close releases the descriptor even when it reports a failure.
      calls.close = [system](int fd) {
        system.close(fd);
        errno = EIO;
        return -1;
      };
      break;
    case Fault::kCommit:
      calls.rename = Failing<const char*, const char*>(EXDEV);
      break;
  }
  return calls;
}

// A folder that refuses the temporary file with error (as one without write permission
// does, which root cannot stage): the temporary file is the one opened with O_EXCL.
MoxSaveCalls RefusingTemporary(MoxSaveCalls calls, int error) {
  calls.open = [open = calls.open, error](const char* path, int flags, mode_t mode) {
    if (flags & O_EXCL) {
      errno = error;
      return -1;
    }
    return open(path, flags, mode);
  };
  return calls;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QStringList Entries(const QTemporaryDir& dir) {
  return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

mode_t Mode(const QString& path) {
  struct stat info {};
  ::lstat(QFile::encodeName(path).constData(), &info);
  return info.st_mode & 07777;
}

// More than one write's worth is not needed; every byte value is, with a zero among them.
std::string NewBytes() {
  std::string bytes;
  for (int i = 0; i < 3 * 256; ++i) bytes.push_back(static_cast<char>(i % 256));
  return bytes;
}

const QByteArray kOld("print old\r\n");

// The file a save replaces, "old.mox" in the folder with kOld; empty when it cannot be made.
QString WriteOld(const QTemporaryDir& dir) {
  const QString path = dir.filePath("old.mox");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(kOld) != kOld.size()) return {};
  return path;
}

}  // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(MoxSaveFallback)

class TestSaveBytes : public QObject {
  Q_OBJECT
 private slots:
  void throughATemporaryFile_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("saved");
    QTest::newRow("no fault") << Fault::kNone << true;
    QTest::newRow("interrupted write") << Fault::kInterrupted << true;
    QTest::newRow("write") << Fault::kWrite << false;
    QTest::newRow("write after a part") << Fault::kWriteAfterPart << false;
    QTest::newRow("write without progress") << Fault::kWriteNoProgress << false;
    QTest::newRow("sync") << Fault::kSync << false;
    QTest::newRow("close") << Fault::kClose << false;
    QTest::newRow("commit") << Fault::kCommit << false;
  }
  void throughATemporaryFile() {
    QFETCH(Fault, fault);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    const QString path = WriteOld(dir);
    QVERIFY(!path.isEmpty());
    ::chmod(QFile::encodeName(path).constData(), 0640);
    const std::string bytes = NewBytes();
    QCOMPARE(MoxSaveBytes(path, bytes, MoxSaveFallback::kDirectWrite, CallsWith(fault)), saved);
    QCOMPARE(ReadAll(path), saved ? QByteArray::fromStdString(bytes) : kOld);
    QCOMPARE(Mode(path), mode_t{0640});
    QCOMPARE(Entries(dir), QStringList{"old.mox"});
  }

  void inPlaceWhereTheFolderRefusesATemporaryFile_data() {
    QTest::addColumn<MoxSaveFallback>("fallback");
    QTest::addColumn<int>("refusal");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("saved");
    const MoxSaveFallback direct = MoxSaveFallback::kDirectWrite;
    QTest::newRow("written in place") << direct << EACCES << Fault::kNone << true;
    QTest::newRow("not permitted") << direct << EPERM << Fault::kNone << true;
    QTest::newRow("write") << direct << EACCES << Fault::kWrite << false;
    QTest::newRow("write after a part") << direct << EACCES << Fault::kWriteAfterPart << false;
    QTest::newRow("sync") << direct << EACCES << Fault::kSync << false;
    QTest::newRow("close") << direct << EACCES << Fault::kClose << false;
    // Nothing was written yet: the old file stays.
    QTest::newRow("no fallback") << MoxSaveFallback::kNone << EACCES << Fault::kNone << false;
    QTest::newRow("a full folder") << direct << ENOSPC << Fault::kNone << false;
    QTest::newRow("read-only file system") << direct << EROFS << Fault::kNone << false;
  }
  void inPlaceWhereTheFolderRefusesATemporaryFile() {
    QFETCH(MoxSaveFallback, fallback);
    QFETCH(int, refusal);
    QFETCH(Fault, fault);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    const QString path = WriteOld(dir);
    QVERIFY(!path.isEmpty());
    const std::string bytes = NewBytes();
    const MoxSaveCalls calls = RefusingTemporary(CallsWith(fault), refusal);
    QCOMPARE(MoxSaveBytes(path, bytes, fallback, calls), saved);
    if (saved) QCOMPARE(ReadAll(path), QByteArray::fromStdString(bytes));
    // A failure in place may leave the file damaged; only an untouched one must be intact.
    if (fault == Fault::kNone && !saved) QCOMPARE(ReadAll(path), kOld);
    QCOMPARE(Entries(dir), QStringList{"old.mox"});
  }

  void aNewFileTakesTheUmask() {
    QTemporaryDir dir;
    const mode_t mask = ::umask(027);
    const bool saved = MoxSaveBytes(dir.filePath("new.mox"), "x", MoxSaveFallback::kNone);
    ::umask(mask);
    QVERIFY(saved);
    QCOMPARE(Mode(dir.filePath("new.mox")), mode_t{0640});
    QCOMPARE(ReadAll(dir.filePath("new.mox")), QByteArray("x"));
  }

  void linksAreSavedThrough() {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("real");
    const QString target = dir.filePath("real/target.mox");
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // A chain of two links, and one whose file does not exist yet.
    QVERIFY(QFile::link(target, dir.filePath("first")));
    QVERIFY(QFile::link(dir.filePath("first"), dir.filePath("second")));
    QVERIFY(QFile::link(dir.filePath("real/later.mox"), dir.filePath("dangling")));
    QVERIFY(MoxSaveBytes(dir.filePath("second"), "chain", MoxSaveFallback::kNone));
    QVERIFY(MoxSaveBytes(dir.filePath("dangling"), "later", MoxSaveFallback::kNone));
    QCOMPARE(ReadAll(target), QByteArray("chain"));
    QCOMPARE(ReadAll(dir.filePath("real/later.mox")), QByteArray("later"));
    for (const char* link : {"first", "second", "dangling"})
      QVERIFY(QFileInfo(dir.filePath(link)).isSymLink());
    QCOMPARE(QDir(dir.filePath("real")).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"later.mox", "target.mox"}));
  }

  void aFolderInTheWayFailsAndLeavesNothing() {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("folder");
    QVERIFY(!MoxSaveBytes(dir.filePath("folder"), "x", MoxSaveFallback::kDirectWrite));
    QCOMPARE(Entries(dir), QStringList{"folder"});
    QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
  }
};

QTEST_MAIN(TestSaveBytes)
#include "tst_save_bytes.moc"
