#include "HistoryStorage.h"
#include "AppIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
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

QString tooLarge(qint64 limit) {
    return QStringLiteral("larger than %1 MB").arg(limit / (1024 * 1024));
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
    int fd;
};

// A new file of mode 0600 beside the one it will replace; removed unless it was renamed.
class TemporaryFile {
public:
    explicit TemporaryFile(const QString& target)
        : m_path(QFile::encodeName(target + QStringLiteral(".XXXXXX"))),
          m_file(::mkostemp(m_path.data(), O_CLOEXEC)) {
        if (m_file.fd < 0)
            fail(QStringLiteral("write"), target, systemError(errno));
        // mkostemp asks for 0600, which a umask such as 0277 narrows further.
        if (::fchmod(m_file.fd, 0600) != 0)
            fail(QStringLiteral("protect"), target, systemError(errno));
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!m_renamed)
            ::unlink(m_path.constData());
    }

    // Returns errno of the first failure, or 0.
    int write(const QByteArray& bytes) {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t count = ::write(m_file.fd, bytes.constData() + done, bytes.size() - done);
            if (count < 0 && errno != EINTR)
                return errno;
            if (count > 0)
                done += count;
        }
        if (::fsync(m_file.fd) != 0)
            return errno;
        const int fd = m_file.fd;
        m_file.fd = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

    int renameTo(const QByteArray& target) {
        if (::rename(m_path.constData(), target.constData()) != 0)
            return errno;
        m_renamed = true;
        return 0;
    }

private:
    QByteArray m_path;
    Descriptor m_file;
    bool m_renamed = false;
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

std::optional<QByteArray> HistoryStorage::readFile(const QString& name, qint64 limit) const {
    const QString filePath = path(name);
    // POSIX calls, so that "no such file" is told apart from every other failure by errno,
    // which QFile does not report. O_NONBLOCK: opening a FIFO must not wait for a writer.
    const Descriptor file(
        ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return std::nullopt;
        fail(QStringLiteral("read"), filePath, systemError(error));
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        fail(QStringLiteral("read"), filePath, systemError(errno));
    if (!S_ISREG(info.st_mode))
        fail(QStringLiteral("read"), filePath, QStringLiteral("not a regular file"));
    if (info.st_size > limit)
        fail(QStringLiteral("read"), filePath, tooLarge(limit));

    QByteArray bytes;
    bytes.reserve(info.st_size);
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(file.fd, buffer, sizeof buffer);
        if (count == 0)
            return bytes;
        if (count < 0 && errno != EINTR)
            fail(QStringLiteral("read"), filePath, systemError(errno));
        if (count > 0)
            bytes.append(buffer, count);
        if (bytes.size() > limit) // it grew while being read
            fail(QStringLiteral("read"), filePath, tooLarge(limit));
    }
}

void HistoryStorage::createDirectory() const {
    const QString absolute = QDir(m_directory).absolutePath();
    const QByteArray target = QFile::encodeName(absolute);
    struct stat info {};
    if (::stat(target.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
        // An older version, or the user, may have opened it to others: the names of the files
        // are private too.
        if ((info.st_mode & 07777) != 0700 && ::chmod(target.constData(), 0700) != 0)
            fail(QStringLiteral("protect directory"), absolute, systemError(errno));
        return;
    }

    // Each missing component is created private; existing parents are left as they are.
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

void HistoryStorage::writeFile(const QByteArray& bytes, const QString& name, qint64 limit) const {
    QString filePath = path(name);
    // A file read would refuse must not be written: it would lock the storage at the next start.
    if (bytes.size() > limit)
        fail(QStringLiteral("write"), filePath, tooLarge(limit));
    // A link to the file is kept and the file it names is replaced.
    if (const QFileInfo info(filePath); info.isSymLink() && info.exists())
        filePath = info.canonicalFilePath();

    TemporaryFile file(filePath);
    if (const int error = file.write(bytes))
        fail(QStringLiteral("write"), filePath, systemError(error));
    if (const int error = file.renameTo(QFile::encodeName(filePath)))
        fail(QStringLiteral("write"), filePath, systemError(error));
}
