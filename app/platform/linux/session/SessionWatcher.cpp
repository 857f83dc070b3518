/*
 * Funnels D-Bus signals from logind and the screen saver into two Qt signals, away and woke. The
 * constructor does all the subscribing; after that the private slots only translate what the buses
 * deliver, and the object keeps no state between them. One departure can arrive by several routes,
 * such as a lock and then the screen saver, so receivers must expect away more than once in a row.
 */
#include "platform/linux/session/SessionWatcher.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QVariantMap>

#include <unistd.h>

namespace {
const QString login1 = QStringLiteral("org.freedesktop.login1");
}

SessionWatcher::SessionWatcher(QObject* parent)
    : SessionWatcher(QDBusConnection::systemBus(), parent) {}

SessionWatcher::SessionWatcher(QDBusConnection system, QObject* parent) : QObject(parent) {
    if (system.isConnected()) {
        system.connect(login1, QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"),
                       QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
        // Lock and the Active property come on each session's own path: listen to ours only,
        // so another user's lock or switch leaves this dictation alone.
        const QDBusReply<QDBusObjectPath> session = system.call(
            QDBusMessage::createMethodCall(login1, QStringLiteral("/org/freedesktop/login1"),
                                           QStringLiteral("org.freedesktop.login1.Manager"),
                                           QStringLiteral("GetSessionByPID"))
            << quint32(getpid()));
        // When logind knows no session for this process, sleep and the screen saver are still
        // watched.
        if (session.isValid()) {
            const QString path = session.value().path();
            system.connect(login1, path, QStringLiteral("org.freedesktop.login1.Session"),
                           QStringLiteral("Lock"), this, SLOT(sessionLocked()));
            system.connect(login1, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                           QStringLiteral("PropertiesChanged"), this,
                           SLOT(sessionProperties(QString, QVariantMap, QStringList)));
        }
    }
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        for (const char* service : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"}) {
            // Empty service and path match any sender; the loop's string serves as the interface
            // name here.
            session.connect(QString(), QString(), QLatin1String(service),
                            QStringLiteral("ActiveChanged"), this, SLOT(screenSaverActive(bool)));
        }
    }
}

void SessionWatcher::prepareForSleep(bool start) {
    if (start)
        emit away();
    else
        emit woke();
}

// The end of the screen saver is not reported: woke comes only from prepareForSleep(false).
void SessionWatcher::screenSaverActive(bool active) {
    if (active)
        emit away();
}

void SessionWatcher::sessionLocked() {
    emit away();
}

void SessionWatcher::sessionProperties(const QString& interface, const QVariantMap& changed,
                                       const QStringList&) {
    // The signal also covers other properties. Without the contains() check a missing Active would
    // read as false and pass for a departure.
    if (interface == QLatin1String("org.freedesktop.login1.Session") &&
        changed.contains(QStringLiteral("Active")) &&
        !changed.value(QStringLiteral("Active")).toBool())
        emit away(); // switched to another user's session
}
