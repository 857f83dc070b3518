#pragma once

#include "platform/linux/update/Appcast.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

// How this copy of Parlino came onto the computer, which decides how an update is handed over:
// an AppImage is replaced in place, a Debian package goes to the desktop's package installer,
// and anything else gets the release's web page.
struct Installation {
    enum class Kind { appImage, debian, other };

    Kind kind = Kind::other;
    QString appImage; // the AppImage file, for Kind::appImage

    // The AppImage runtime names its file in APPIMAGE; dpkg lists the files of the package in
    // parlino.list in its info folder.
    static Installation detect(const QString& executable,
                               const QString& dpkgInfo = QStringLiteral("/var/lib/dpkg/info"));

    // The file of `item` this installation takes, if the release has one.
    std::optional<Enclosure> pick(const AppcastItem& item) const;
};

// Puts `bytes` in place of `path` in one step: a program starting meanwhile finds the old file
// or the new one, never a part. The file keeps its permissions. Throws UpdateError.
void replaceFile(const QString& path, QByteArrayView bytes);
