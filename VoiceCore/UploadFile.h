#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The recorded audio file as the clients upload it. Failures are FileError and happen before
// anything is sent.
namespace UploadFile {

// The size in bytes; nothing when the path names no regular file (a directory, a pipe), whose
// size the file system does not report.
std::optional<qint64> size(const QString& path);

// The whole contents.
QByteArray read(const QString& path);

} // namespace UploadFile
