#include "app/whole_file.h"

#include <QSaveFile>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <system_error>
#else
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace korvane {

namespace {

// Returns why the file's written bytes could not be put on the disk, or an
// empty text.
QString Sync_To_Disk(const QFileDevice& file) {
#ifdef _WIN32
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
  if (handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle)) return {};
  return QString::fromStdString(std::system_category().message(static_cast<int>(GetLastError())));
#else
  if (::fsync(file.handle()) == 0) return {};
  return QString::fromLocal8Bit(std::strerror(errno));
#endif
}

}  // namespace

QString Save_Whole_File(const QString& path, const QByteArray& bytes) {
  // QSaveFile alone is not enough: its commit() may publish the temporary
  // file after the write-out of its buffer failed (Qt 6.4 counts only failed
  // write() calls), and it ignores a failed sync. Unbuffered, every write
  // reaches the file system here and its failure is seen before anything is
  // replaced.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
  // A write that takes part of the bytes is followed by one that tells why
  // it takes no more.
  for (qint64 written = 0; written < bytes.size();) {
    const qint64 taken = file.write(bytes.constData() + written, bytes.size() - written);
    if (taken <= 0) return file.errorString();
    written += taken;
  }
  if (const QString reason = Sync_To_Disk(file); !reason.isEmpty()) return reason;
  if (!file.commit()) return file.errorString();
  return {};
}

}  // namespace korvane
