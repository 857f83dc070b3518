#pragma once

#include "platform/ShortcutKeys.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QDBusMessage;

// The global dictation shortcut through the xdg-desktop-portal GlobalShortcuts interface (KDE
// Plasma 5.27+, GNOME 48+, Hyprland). One session, under a fixed token, holds one shortcut; the
// user's combination goes to the portal as its preferred trigger, and the portal's name for what
// it bound is the trigger name. Press is the first Activated, release the Deactivated after it
// (KDE repeats Activated while the key is held). Events heard while this process types its own
// paste keys are not the user's and are dropped with their release.
class PortalShortcuts final : public QObject, public ShortcutKeys {
    Q_OBJECT

public:
    explicit PortalShortcuts(QDBusConnection bus = QDBusConnection::sessionBus(),
                             QObject* parent = nullptr);
    ~PortalShortcuts() override;

    // Whether the session's portal offers GlobalShortcuts.
    static bool offered(const QDBusConnection& bus = QDBusConnection::sessionBus());

    void setChange(std::function<void(bool down)> change) override { m_change = std::move(change); }
    bool registerShortcut(quint32 code, quint32 modifiers) override;
    std::optional<quint32> registeredCode() const override { return m_code; }
    std::optional<quint32> registeredModifiers() const override { return m_modifiers; }
    void clearPressed() override { m_pressed = false; }
    QString triggerName() const override { return m_trigger; }
    void setTriggerChange(std::function<void()> change) override {
        m_triggerChange = std::move(change);
    }

private slots:
    void activated(const QDBusMessage& signal);
    void deactivated(const QDBusMessage& signal);
    void shortcutsChanged(const QDBusMessage& signal);
    void responded(uint response, const QVariantMap& results);

private:
    // Calls a portal method that answers through a Request object and waits for its Response;
    // nothing when the call or the request fails.
    std::optional<QVariantMap> request(const QString& method, QList<QVariant> arguments,
                                       QVariantMap options);
    struct Session {
        QString path;
        QString trigger; // empty when nothing was bound
    };
    Session createSession(const QString& trigger);
    // The trigger the portal names for our shortcut in an answer's "shortcuts".
    static QString triggerIn(const QVariantMap& results);
    static QString triggerIn(const QVariant& shortcuts);
    // Our unique bus name as the portal writes it into object paths.
    QString senderPart() const;
    void closeSession(const QString& session);
    bool ofOurSession(const QDBusMessage& signal) const;
    bool ours(const QDBusMessage& signal) const;

    QDBusConnection m_bus;
    std::function<void(bool)> m_change;
    std::function<void()> m_triggerChange;
    QString m_session; // the portal session's object path; empty when none
    QString m_trigger;
    std::optional<quint32> m_code;
    std::optional<quint32> m_modifiers;
    bool m_pressed = false;
    bool m_dropping = false; // a press of our own paste keys, whose release is dropped too
    int m_requests = 0;
    std::optional<std::pair<uint, QVariantMap>> m_response;
};
