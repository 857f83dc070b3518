/*
 * Answers permission questions by asking the desktop: Qt Multimedia for the default input device,
 * the org.a11y.Bus service for the accessibility switch. When a request still ends in no, it falls
 * back on settings(), which looks up the running desktop in the pages table and starts its
 * settings program. Each bus call blocks the caller for at most busTimeout.
 */
#include "platform/linux/system/PermissionsManager.h"

#include <QAudioDevice>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>

#include <optional>

namespace {

struct Page {
    const char* desktop; // as named in XDG_CURRENT_DESKTOP
    const char* pane;
    const char* program;
    const char* argument;
};

constexpr Page pages[] = {
    {"GNOME", "Microphone", "gnome-control-center", "sound"},
    {"GNOME", "Accessibility", "gnome-control-center", "universal-access"},
    {"KDE", "Microphone", "systemsettings", "kcm_pulseaudio"},
    {"KDE", "Accessibility", "systemsettings", "kcm_access"},
    {"KDE", "LoginItems", "systemsettings", "kcm_autostart"},
};

// A short, bounded wait: the checks run on the main thread.
constexpr int busTimeout = 2000;

// Builds the part that Get and Set share; Set needs the new value appended as a third argument.
QDBusMessage a11yStatusCall(const char* method) {
    auto message = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QString::fromLatin1(method));
    message << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    return message;
}

bool setAccessibility(bool on) {
    QDBusMessage message = a11yStatusCall("Set");
    // Set expects a D-Bus variant; without the QDBusVariant wrapper the value would travel as a
    // plain boolean.
    message << QVariant::fromValue(QDBusVariant(on));
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(message, QDBus::Block, busTimeout);
    return reply.type() == QDBusMessage::ReplyMessage;
}

// GNOME's bus launcher reads this key at login; elsewhere the key is absent and nothing changes.
void keepAccessibilityAtLogin() {
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty())
        return;
    QProcess process;
    process.setProgram(gsettings);
    process.setArguments({QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"),
                          QStringLiteral("toolkit-accessibility"), QStringLiteral("true")});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Detached, so the main thread does not wait and the outcome stays unknown here.
    process.startDetached();
}

} // namespace

namespace PermissionsManager {

void settings(const QString& pane) {
    const QStringList desktops =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
    // The variable can hold several names: with "ubuntu:GNOME" the first matches no row and the
    // second finds GNOME's. The first matching row ends the search, even when its program is not
    // installed.
    for (const QString& desktop : desktops) {
        for (const Page& page : pages) {
            if (desktop != QLatin1String(page.desktop) || pane != QLatin1String(page.pane))
                continue;
            const QString program = QStandardPaths::findExecutable(QLatin1String(page.program));
            if (program.isEmpty())
                return;
            QProcess::startDetached(program, {QLatin1String(page.argument)});
            return;
        }
    }
}

bool microphoneAuthorized() {
    return !QMediaDevices::defaultAudioInput().isNull();
}

bool requestMicrophone() {
    if (microphoneAuthorized())
        return true;
    settings(QStringLiteral("Microphone"));
    return false;
}

bool accessibilityEnabled() {
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(a11yStatusCall("Get"), QDBus::Block, busTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // Get returns the property inside a variant; anything but a boolean in it counts as off.
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    return value.typeId() == QMetaType::Bool && value.toBool();
}

bool requestAccessibility() {
    // A successful Set is not taken as the answer: the state is read back below. The two bus calls
    // together can block for up to 4 seconds.
    if (setAccessibility(true))
        keepAccessibilityAtLogin();
    if (accessibilityEnabled())
        return true;
    settings(QStringLiteral("Accessibility"));
    return false;
}

} // namespace PermissionsManager
