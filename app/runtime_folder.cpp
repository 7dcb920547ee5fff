/*
 * Exports a temporary runtime-NAME folder as XDG_RUNTIME_DIR when none is set, but only after it
 * checks out as this user's own directory.
 */
#include "app/runtime_folder.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korvane {

void Provide_Runtime_Folder() {
#ifndef Q_OS_WIN
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
  const uid_t user = getuid();
  const passwd* account = getpwuid(user);
  const QString name = account ? QString::fromLocal8Bit(account->pw_name) : QString::number(user);
  const QByteArray folder = QFile::encodeName(QDir::tempPath() + QStringLiteral("/runtime-") + name);
  mkdir(folder.constData(), 0700);
  struct stat status {};
  // lstat, so that a symbolic link in the folder's place fails the directory test; mkdir's result
  // is ignored because an existing folder is judged here instead.
  if (lstat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != user) {
    return;
  }
  if ((status.st_mode & 0777) != 0700 && chmod(folder.constData(), 0700) != 0) return;
  qputenv("XDG_RUNTIME_DIR", folder);
#endif
}

}  // namespace korvane
