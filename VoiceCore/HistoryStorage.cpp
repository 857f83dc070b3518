#include "HistoryStorage.h"
#include "AppIdentity.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString applicationIdentifier = AppIdentity::identifier();

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void fail(const QString& action, const QString& path, const QString& reason) {
    throw FileError(QStringLiteral("cannot %1 %2: %3").arg(action, path, reason));
}

bool isDirectory(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

struct Descriptor {
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    const int fd;
};

} // namespace

HistoryStorage::HistoryStorage(QString directory) : m_directory(std::move(directory)) {}

QString HistoryStorage::defaultDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1Char('/') + applicationIdentifier;
}

QString HistoryStorage::path(const QString& name) const {
    return m_directory + QLatin1Char('/') + name;
}

std::optional<QByteArray> HistoryStorage::readFile(const QString& name) const {
    const QString filePath = path(name);
    // POSIX calls, so that "no such file" is told apart from every other failure by errno,
    // which QFile does not report.
    const Descriptor file(::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return std::nullopt;
        fail(QStringLiteral("read"), filePath, systemError(error));
    }
    QByteArray bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(file.fd, buffer, sizeof buffer);
        if (count == 0)
            return bytes;
        if (count < 0 && errno != EINTR)
            fail(QStringLiteral("read"), filePath, systemError(errno));
        if (count > 0)
            bytes.append(buffer, count);
    }
}

void HistoryStorage::createDirectory() const {
    const QString absolute = QDir(m_directory).absolutePath();
    if (isDirectory(QFile::encodeName(absolute)))
        return;

    // Each missing component is created private; existing ones are left as they are.
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), 0700) == 0) {
            // mkdir applies the umask; the mode must be exactly 0700 whatever it is.
            if (::chmod(native.constData(), 0700) != 0)
                fail(QStringLiteral("protect directory"), current, systemError(errno));
            continue;
        }
        const int error = errno;
        if (error == EEXIST && isDirectory(native))
            continue;
        fail(QStringLiteral("create directory"), current,
             error == EEXIST ? QStringLiteral("not a directory") : systemError(error));
    }
}

void HistoryStorage::writeFile(const QByteArray& bytes, const QString& name) const {
    const QString filePath = path(name);
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("write"), filePath, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        fail(QStringLiteral("write"), filePath, reason);
    }
    if (!file.commit())
        fail(QStringLiteral("write"), filePath, file.errorString());
    if (::chmod(QFile::encodeName(filePath).constData(), 0600) != 0)
        fail(QStringLiteral("protect"), filePath, systemError(errno));
}
