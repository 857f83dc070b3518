/*
 * Gives the size and the contents of a file on disk, turning each system failure into a FileError
 * that names the path and the reason.
 */
#include "UploadFile.h"

#include "Errors.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace UploadFile {

std::optional<qint64> size(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        // Saved first, since building the message may itself overwrite errno.
        const int error = errno;
        throw FileError(QStringLiteral("cannot read the size of %1: %2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<qint64>(info.st_size);
}

QByteArray read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll() returns whatever it got, so only the error state tells a failed read from an empty
    // file.
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return bytes;
}

} // namespace UploadFile
