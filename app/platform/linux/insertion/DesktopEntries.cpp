/*
 * Finds the installed desktop entry behind a window's class names. Each lookup rebuilds the map of
 * ids to paths, then goes over it in two stages: the first opens the files to look for a
 * StartupWMClass claim, the second compares ids alone. A claim in any entry therefore wins over a
 * mere likeness of names. The map is sorted, so among several entries with the same claim the
 * lowest id wins.
 */
#include "platform/linux/insertion/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include <map>

namespace Insertion {
namespace {

constexpr QLatin1StringView suffix(".desktop");

// Desktop ids mapped to files; an id found in an earlier folder hides later ones.
std::map<QString, QString> installedEntries() {
    std::map<QString, QString> entries;
    const QStringList folders =
        QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString& folder : folders) {
        const QDir root(folder);
        QDirIterator it(folder, {"*.desktop"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QString id = root.relativeFilePath(path);
            id.chop(suffix.size());
            // An entry in a subfolder has the folder in its id: kde/foo.desktop becomes kde-foo.
            id.replace('/', '-');
            entries.try_emplace(id, path);
        }
    }
    return entries;
}

// StartupWMClass of the file's [Desktop Entry] group, if it has one.
QString startupWindowClass(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inEntry = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        // Each group header sets the flag anew, so a key in a later group is not taken for the
        // entry's own.
        if (line.startsWith('['))
            inEntry = line == "[Desktop Entry]";
        else if (inEntry && line.startsWith("StartupWMClass")) {
            const qsizetype equals = line.indexOf('=');
            // The prefix test also admits longer keys, so the whole key is compared here.
            if (equals > 0 && line.left(equals).trimmed() == "StartupWMClass")
                return QString::fromUtf8(line.mid(equals + 1).trimmed());
        }
    }
    return {};
}

} // namespace

std::optional<QString> desktopIdForWindowClass(const QString& instance, const QString& wmClass) {
    if (instance.isEmpty() && wmClass.isEmpty())
        return std::nullopt;
    const auto entries = installedEntries();
    for (const auto& [id, path] : entries) {
        const QString claimed = startupWindowClass(path);
        if (!claimed.isEmpty() && (claimed == wmClass || claimed == instance))
            return id;
    }
    // The class is tried against all ids before the instance is.
    for (const QString& name : {wmClass, instance}) {
        for (const auto& [id, path] : entries)
            if (!name.isEmpty() && id.compare(name, Qt::CaseInsensitive) == 0)
                return id;
    }
    return std::nullopt;
}

} // namespace Insertion
