#include "platform/linux/update/SignedUpdates.h"

#include "AppIdentity.h"
#include "HistoryStorage.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

#include <gnu/libc-version.h>

// The channel of this build, from the CMake cache (PARLINO_UPDATE_PUBLIC_KEY, PARLINO_UPDATE_FEED).
UpdateSettings UpdateSettings::release() {
    UpdateSettings settings;
    settings.entries = {QStringLiteral(PARLINO_UPDATE_PUBLIC_KEY),
                        QStringLiteral(PARLINO_UPDATE_FEED)};
    settings.currentVersion = QCoreApplication::applicationVersion();
    // What decides whether a Linux build runs here is the C library it was linked against.
    settings.systemVersion = QString::fromLatin1(gnu_get_libc_version());
    settings.installation = Installation::detect(QCoreApplication::applicationFilePath());
    settings.stateFile = HistoryStorage::defaultDirectory() + QStringLiteral("/updates.json");
    settings.downloadDirectory =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/') +
        AppIdentity::identifier() + QStringLiteral("/updates");
    settings.open = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    settings.restart = [](const QString& appImage) {
        // The new run waits for this one to end, or it would find it running and defer to it.
        const QString script =
            QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$0\"");
        if (QProcess::startDetached(QStringLiteral("/bin/sh"),
                                    {QStringLiteral("-c"), script, appImage,
                                     QString::number(QCoreApplication::applicationPid())}))
            QCoreApplication::quit();
    };
    return settings;
}
