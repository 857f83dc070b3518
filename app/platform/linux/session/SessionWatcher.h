#pragma once

#include <QDBusConnection>
#include <QObject>

// Tells when the user leaves the machine (screen locked, screen saver on, session switched
// away, going to sleep) and when it wakes again, from logind and the screen saver on D-Bus.
// logind is asked on the system bus unless another connection is given (tests bring their own).
class SessionWatcher : public QObject {
    Q_OBJECT
public:
    explicit SessionWatcher(QObject* parent = nullptr);
    explicit SessionWatcher(QDBusConnection system, QObject* parent = nullptr);

signals:
    void away();
    void woke();

private slots:
    void prepareForSleep(bool start);
    void screenSaverActive(bool active);
    void sessionLocked();
    void sessionProperties(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);
};
