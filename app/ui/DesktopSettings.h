#pragma once

#include <QHash>
#include <QObject>
#include <QVariant>

class QDBusVariant;

// The desktop's accessibility preferences the overlay honours: reduced motion and high contrast.
// They come from the desktop's Settings portal (GNOME's and KDE's keys, and the portal's own
// appearance keys), whose changes are followed while the application runs. Without a portal that
// knows them, GNOME's settings are read once instead.
class DesktopSettings : public QObject {
    Q_OBJECT
public:
    explicit DesktopSettings(QObject* parent = nullptr);

    bool reduceMotion() const { return m_reduceMotion; }
    bool highContrast() const { return m_highContrast; }

signals:
    // Either preference changed.
    void changed();

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void readPortal();
    void readGnomeSettings();
    void store(const QString& group, const QString& key, const QVariant& value);
    QVariant stored(const char* group, const char* key) const;

    QHash<QString, QVariant> m_values; // by "group key"
    bool m_fromPortal = false;
    bool m_reduceMotion = false;
    bool m_highContrast = false;
};
