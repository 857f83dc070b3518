/*
 * Collects the desktop's motion and contrast preferences and reduces them to two flags.
 * readPortal() fetches the values at construction and again whenever the portal appears on the
 * bus, settingChanged() takes later changes, and readGnomeSettings() steps in when the portal has
 * given nothing known. All of them feed store(), which works out both flags from everything held
 * so far and emits changed() only when one differs. Once set, m_fromPortal stays set and keeps
 * late gsettings results from overwriting the portal's values.
 */
#include "ui/DesktopSettings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <iterator>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

constexpr const char* appearance = "org.freedesktop.appearance";
constexpr const char* gnomeInterface = "org.gnome.desktop.interface";
constexpr const char* gnomeAccessibility = "org.gnome.desktop.a11y.interface";
constexpr const char* kdeGlobals = "org.kde.kdeglobals.KDE";

struct Setting {
    const char* group;
    const char* key;
};
// The portal's own keys (reduced-motion and contrast: 1 asks for it), GNOME's and KDE's.
constexpr Setting settings[] = {
    {appearance, "reduced-motion"},          {appearance, "contrast"},
    {gnomeInterface, "enable-animations"},   {gnomeAccessibility, "high-contrast"},
    {kdeGlobals, "AnimationDurationFactor"}, // 0: animations off
};

using Groups = QMap<QString, QVariantMap>; // a{sa{sv}}

// None of the names in the table contains a space, so two different settings cannot share an id.
// An example is "org.gnome.desktop.interface enable-animations".
QString id(const QString& group, const QString& key) {
    return group + QLatin1Char(' ') + key;
}

// The portal also reports settings that are of no interest here. Those must not set m_fromPortal,
// which would shut out the GNOME fallback.
bool known(const QString& group, const QString& key) {
    return std::any_of(std::begin(settings), std::end(settings), [&](const Setting& setting) {
        return group == QLatin1String(setting.group) && key == QLatin1String(setting.key);
    });
}

} // namespace

DesktopSettings::DesktopSettings(QObject* parent) : QObject(parent) {
    // QtDBus has to know this nested map type before readPortal() can unpack a reply into Groups.
    qDBusRegisterMetaType<Groups>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Subscribed before the first read, so a change made while ReadAll is under way is not missed.
    // The slot is looked up by its text at run time, so a change to the signature of
    // settingChanged() must be repeated here.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"),
                this, SLOT(settingChanged(QString, QString, QDBusVariant)));
    // A portal that is not started on demand may come after this application.
    auto* watcher = new QDBusServiceWatcher(portalService, bus,
                                            QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &DesktopSettings::readPortal);
    readPortal();
}

void DesktopSettings::readPortal() {
    // The five settings name four groups, as the appearance group occurs twice; each is asked for
    // once.
    QStringList groups;
    for (const Setting& setting : settings)
        if (!groups.contains(QLatin1String(setting.group)))
            groups << QLatin1String(setting.group);
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       QStringLiteral("ReadAll"));
    call << groups;
    // Asynchronous: starting the portal on demand can take a while.
    auto* pending =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        // Deletion waits for the event loop, so w stays valid for the rest of this handler.
        w->deleteLater();
        const QDBusPendingReply<Groups> reply = *w;
        bool any = false;
        if (!reply.isError()) {
            const Groups values = reply.value();
            for (auto group = values.cbegin(); group != values.cend(); ++group)
                for (auto key = group->cbegin(); key != group->cend(); ++key)
                    if (known(group.key(), key.key())) {
                        m_fromPortal = true;
                        any = true;
                        store(group.key(), key.key(), key.value());
                    }
        }
        // An error and a reply without known keys are treated alike. m_fromPortal is checked as
        // well because a signal may have brought a value while the call was pending, or an earlier
        // reply may have done so.
        if (!any && !m_fromPortal)
            readGnomeSettings();
    });
}

// Starts one process for each GNOME entry of the table, two at present, and does not wait for
// them. Without the tool nothing is stored and both flags stay as they are.
void DesktopSettings::readGnomeSettings() {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (tool.isEmpty())
        return;
    for (const Setting& setting : settings) {
        const QString group = QLatin1String(setting.group);
        if (!group.startsWith(QLatin1String("org.gnome.")))
            continue;
        const QString key = QLatin1String(setting.key);
        auto* process = new QProcess(this);
        connect(process, &QProcess::finished, this,
                [this, process, group, key](int code, QProcess::ExitStatus status) {
                    process->deleteLater();
                    const QString text =
                        QString::fromUtf8(process->readAllStandardOutput()).trimmed();
                    // The portal is the live source once it has answered.
                    if (m_fromPortal || status != QProcess::NormalExit || code != 0)
                        return;
                    // Other output is ignored rather than read as false, which for
                    // enable-animations would mean reduced motion.
                    if (text == QLatin1String("true") || text == QLatin1String("false"))
                        store(group, key, text == QLatin1String("true"));
                });
        // finished is not emitted when a process fails to start, so this is what frees the object
        // then. After a crash both handlers may run, and a second deleteLater() does no harm.
        connect(process, &QProcess::errorOccurred, process, &QObject::deleteLater);
        process->start(tool, {QStringLiteral("get"), group, key});
    }
}

void DesktopSettings::settingChanged(const QString& group, const QString& key,
                                     const QDBusVariant& value) {
    if (!known(group, key))
        return;
    // One known signal is enough to make the portal the source, so gsettings results that arrive
    // later are dropped.
    m_fromPortal = true;
    store(group, key, value.variant());
}

// Gives an invalid QVariant for a setting that has not arrived, which store() uses to tell "not
// known" from "off".
QVariant DesktopSettings::stored(const char* group, const char* key) const {
    return m_values.value(id(QLatin1String(group), QLatin1String(key)));
}

void DesktopSettings::store(const QString& group, const QString& key, const QVariant& value) {
    m_values.insert(id(group, key), value);

    // Each desktop states the preference in its own key; any of them asking is enough.
    const QVariant reduced = stored(appearance, "reduced-motion");
    // An invalid variant converts to false, so without the isValid() test below a desktop lacking
    // this key would count as having animations off.
    const QVariant animations = stored(gnomeInterface, "enable-animations");
    bool factorRead = false;
    // A missing factor also converts to 0, the value that means off; factorRead is false then and
    // rules it out. A factor of 0.5 slows nothing down to a stop and leaves reduceMotion to the
    // other keys, while 0 sets it.
    const double factor = stored(kdeGlobals, "AnimationDurationFactor").toDouble(&factorRead);
    const bool reduceMotion = (reduced.isValid() && reduced.toUInt() == 1) ||
                              (animations.isValid() && !animations.toBool()) ||
                              (factorRead && factor == 0);
    const QVariant contrast = stored(appearance, "contrast");
    // high-contrast needs no validity test, because a missing value converts to false, which asks
    // for nothing.
    const bool highContrast = (contrast.isValid() && contrast.toUInt() == 1) ||
                              stored(gnomeAccessibility, "high-contrast").toBool();

    // A second key asking for the same thing changes neither flag: with reduced-motion at 1,
    // enable-animations turning false emits nothing.
    if (reduceMotion == m_reduceMotion && highContrast == m_highContrast)
        return;
    // Both flags are updated before the signal, so a listener that reads either one gets the new
    // state.
    m_reduceMotion = reduceMotion;
    m_highContrast = highContrast;
    emit changed();
}
