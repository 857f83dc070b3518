/*
 * Finds out how the running copy was installed, chooses the matching download of a release, and
 * swaps a file for new bytes. The kind found by detect() steers pick(), which finds nothing for
 * Kind::other.
 */
#include "platform/linux/update/Installation.h"

#include "platform/linux/update/UpdateFailure.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

bool listedByDpkg(const QString& executable, const QString& dpkgInfo) {
    QFile list(dpkgInfo + QStringLiteral("/parlino.list"));
    if (!list.open(QIODevice::ReadOnly))
        return false;
    // The list is compared with the path both as given and with symbolic links resolved, so a
    // start through a link is recognised too.
    const QString canonical = QFileInfo(executable).canonicalFilePath();
    while (!list.atEnd()) {
        const QString line = QString::fromUtf8(list.readLine()).trimmed();
        if (line == executable || line == canonical)
            return true;
    }
    return false;
}

// Either sign is enough, because a feed may leave the type empty. Only the path of the address is
// tested, so a query after the file name does not matter.
bool looksLike(const Enclosure& enclosure, const char* suffix, QStringList types) {
    return types.contains(enclosure.type, Qt::CaseInsensitive) ||
           enclosure.url.path().endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

} // namespace

Installation Installation::detect(const QString& executable, const QString& dpkgInfo) {
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    if (!appImage.isEmpty() && QFileInfo(appImage).isFile())
        return {Kind::appImage, appImage};
    if (listedByDpkg(executable, dpkgInfo))
        return {Kind::debian, {}};
    return {};
}

std::optional<Enclosure> Installation::pick(const AppcastItem& item) const {
    for (const Enclosure& enclosure : item.enclosures) {
        if (kind == Kind::appImage &&
            looksLike(enclosure, ".AppImage", {QStringLiteral("application/vnd.appimage")}))
            return enclosure;
        if (kind == Kind::debian &&
            looksLike(enclosure, ".deb",
                      {QStringLiteral("application/vnd.debian.binary-package"),
                       QStringLiteral("application/x-debian-package")}))
            return enclosure;
    }
    return std::nullopt;
}

void replaceFile(const QString& path, QByteArrayView bytes) {
    const QFile::Permissions permissions = QFile::permissions(path);
    QSaveFile file(path);
    // Until commit() the bytes sit in a temporary file; throwing before that discards it and
    // leaves the old file untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), bytes.size()) != bytes.size())
        throw UpdateError(UpdateFailure::cannotSave, file.errorString());
    // Set on the new file before it takes the old one's place, so it is never without them.
    if (!file.setPermissions(permissions | QFile::ExeOwner | QFile::ReadOwner) || !file.commit())
        throw UpdateError(UpdateFailure::cannotSave, file.errorString());
}
