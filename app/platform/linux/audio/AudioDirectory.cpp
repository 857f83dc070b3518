/*
 * Keeps the folder for recordings private to one user and removes recordings left in it. The path
 * comes from the session's runtime folder or, failing that, the temp folder. Preparing creates or
 * narrows the folder, while verifying changes nothing; both judge it by the same ownership check.
 * Sweeping makes no such check itself, so it has to follow prepare(), as in
 * AudioCapture::clearOrphans(). Nothing is remembered between calls, and failures surface as
 * FileError.
 */
#include "platform/linux/audio/AudioDirectory.h"
#include "AppIdentity.h"

#include "Errors.h"

#include <QDir>
#include <QRegularExpression>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a failed opendir() never reaches
// closedir().
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// The three-argument arg() fills all places in one pass, so a path that itself contains "%3" stays
// as it is.
[[noreturn]] void fail(const QString& what, const QString& path, int error) {
    throw FileError(
        QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}

// The folder must be a real directory owned by this user; returns its mode.
mode_t ownedDirectoryMode(const QString& path) {
    struct stat info {};
    // lstat() does not follow a link, so a link planted at this path fails the directory test
    // below even when its target is a folder of this user.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        fail(QStringLiteral("Cannot read the audio folder"), path, errno);
    if (!S_ISDIR(info.st_mode))
        throw FileError(QStringLiteral("The audio folder %1 is not a directory").arg(path));
    if (info.st_uid != ::geteuid())
        throw FileError(QStringLiteral("The audio folder %1 belongs to another user").arg(path));
    return info.st_mode;
}

} // namespace

namespace AudioDirectory {

QString defaultPath() {
    // The runtime folder belongs to the session's user alone. The temp folder is shared by every
    // user of the computer: there the name carries the user id, or the first user's folder would
    // be refused to everybody else. A relative runtime folder is invalid and ignored.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return QDir(runtime).filePath(AppIdentity::identifier() + QStringLiteral(".audio"));
    return QDir(QDir::tempPath())
        .filePath(AppIdentity::identifier() + QStringLiteral(".audio-%1").arg(::geteuid()));
}

bool isRecordingName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\.m4a$"));
    return pattern.match(name).hasMatch();
}

void prepare(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        throw FileError(QStringLiteral("Cannot create the folder %1").arg(parent));
    // An existing entry is no failure yet: the ownership check that follows decides whether it is
    // acceptable. Passing 0700 here means a new folder is never open to others, not even briefly.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        fail(QStringLiteral("Cannot create the audio folder"), path, errno);
    // The ownership check comes first and throws, so chmod() is reached only for a real folder of
    // this user. The mask includes the special bits: 0755 and 02700 are both narrowed.
    if ((ownedDirectoryMode(path) & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        fail(QStringLiteral("Cannot restrict the audio folder"), path, errno);
}

void verify(const QString& path) {
    // Only the group and other bits count: 0700 & 077 is 0 and passes, 0750 & 077 is 050 and
    // throws.
    if (ownedDirectoryMode(path) & 077)
        throw FileError(QStringLiteral("The audio folder %1 is open to other users").arg(path));
}

void sweep(const QString& path) {
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(QFile::encodeName(path).constData()));
    if (!dir)
        fail(QStringLiteral("Cannot list the audio folder"), path, errno);
    // Names are collected first and deleted afterwards, so the folder does not change while it is
    // being listed.
    QStringList names;
    for (;;) {
        // readdir() returns null both at the end and on an error. Only errno tells them apart, so
        // it is cleared before each call, as the work in the loop may have set it.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry)
            break;
        const QString name = QFile::decodeName(entry->d_name);
        if (isRecordingName(name))
            names << name;
    }
    if (errno != 0)
        fail(QStringLiteral("Cannot list the audio folder"), path, errno);

    const QDir folder(path);
    for (const QString& name : names) {
        const QString file = folder.filePath(name);
        const QFileInfo info(file);
        // isDir() follows links, hence the second test: a link to a folder goes to unlink(), which
        // removes the link and leaves its target alone.
        if (info.isDir() && !info.isSymLink()) {
            if (!QDir(file).removeRecursively())
                throw FileError(QStringLiteral("Cannot delete %1").arg(file));
        } else if (::unlink(QFile::encodeName(file).constData()) != 0 && errno != ENOENT) {
            fail(QStringLiteral("Cannot delete"), file, errno);
        }
    }
}

} // namespace AudioDirectory
