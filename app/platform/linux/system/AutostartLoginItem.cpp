/*
 * Turns launch at login on and off by writing or deleting one .desktop file, and reads that file
 * back to tell whether it is on. The file is the only record: status(), enable() and disable()
 * each work out its path afresh. enable() needs execValue() to quote the program's path, and gives
 * up before touching the disk when that path cannot be written.
 */
#include "platform/linux/system/AutostartLoginItem.h"
#include "AppIdentity.h"

#include "platform/linux/system/PermissionsManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

AutostartLoginItem::AutostartLoginItem(QString binary) : program(std::move(binary)) {}

AutostartLoginItem::AutostartLoginItem()
    : AutostartLoginItem(QCoreApplication::applicationFilePath()) {}

QString AutostartLoginItem::path() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/") + AppIdentity::identifier() +
           QStringLiteral(".desktop");
}

// Escapes in two layers, the quoting of Exec first and that of string values second. For /opt/a$b
// the loop yields "/opt/a\$b" and the final replace makes it "/opt/a\\$b"; a backslash in the path
// ends up as four. In the other order the backslashes added by the quoting would stay single.
std::optional<QString> AutostartLoginItem::execValue(const QString& program) {
    QString value = QStringLiteral("\"");
    for (const QChar c : program) {
        // A "%" would have to be written "%%", which GLib's launcher (GNOME and most others)
        // then looks for literally in the program's path and rejects the entry.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'%')
            return std::nullopt;
        // Inside double quotes these four keep their meaning unless escaped.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            value += u'\\';
        value += c;
    }
    value += u'"';
    // The line is also a string value, whose own escaping is undone first when it is read.
    value.replace(u'\\', QStringLiteral("\\\\"));
    return value;
}

// A file that cannot be opened counts as not registered, and one with neither switch-off key as
// enabled. Keys in groups other than [Desktop Entry] are ignored.
LoginItem::Status AutostartLoginItem::status() const {
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return Status::notRegistered;
    // Desktops switch an entry off without deleting it: KDE writes Hidden=true, GNOME
    // X-GNOME-Autostart-enabled=false.
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inEntry || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if ((key == QLatin1String("Hidden") && value == QLatin1String("true")) ||
            (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false")))
            return Status::notRegistered;
    }
    return Status::enabled;
}

bool AutostartLoginItem::enable() {
    const auto exec = execValue(program);
    if (!exec)
        return false;
    const QString target = path();
    if (!QDir().mkpath(QFileInfo(target).path()))
        return false;
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Writing the whole entry anew also drops a Hidden=true that a desktop had put there.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Parlino\n"
                                         "Exec=%1\n"
                                         "Icon=%2\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(*exec, AppIdentity::identifier());
    file.write(entry.toUtf8());
    // commit() also fails after a failed write, and the earlier entry then stays as it was.
    return file.commit();
}

bool AutostartLoginItem::disable() {
    QFile file(path());
    // An entry that is already absent counts as success, so a second call does no harm.
    return !file.exists() || file.remove();
}

void AutostartLoginItem::openSettings() {
    PermissionsManager::settings(QStringLiteral("LoginItems"));
}
