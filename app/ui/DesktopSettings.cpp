#include "ui/DesktopSettings.h"

#include <QProcess>
#include <QStandardPaths>

namespace DesktopSettings {

namespace {

// One GNOME setting read through gsettings; nothing when the tool or the key is missing.
QString gsetting(const char* schema, const char* key) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (tool.isEmpty())
        return {};
    QProcess process;
    process.start(tool, {QStringLiteral("get"), QLatin1String(schema), QLatin1String(key)});
    if (!process.waitForFinished(1000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

bool reduceMotion() {
    return gsetting("org.gnome.desktop.interface", "enable-animations") == QLatin1String("false");
}

bool highContrast() {
    return gsetting("org.gnome.desktop.a11y.interface", "high-contrast") == QLatin1String("true");
}

} // namespace DesktopSettings
