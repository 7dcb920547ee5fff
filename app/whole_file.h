#pragma once
// Saving a file that the operator keeps: it appears under its name complete
// or not at all.

#include <QByteArray>
#include <QString>

namespace korvane {

// Writes the bytes to a temporary file beside `path` and puts it in place of
// `path` only once every byte is written and synced to disk. Returns why the
// save failed, or an empty text; after a failure whatever lay at `path` is
// as it was and no temporary file is left.
QString Save_Whole_File(const QString& path, const QByteArray& bytes);

}  // namespace korvane
