/*
 * Finds a shipped text file by name and language and opens it. path() tries the folders in the
 * order given and returns the first hit; open() hands that file to the opener passed to the
 * constructor, which installed() sets to the desktop's URL handler.
 */
#include "ui/views/Documents.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {
const QString subfolder = QStringLiteral("parlino/documents");
}

Documents::Documents(QStringList folders, Opener open)
    : m_folders(std::move(folders)), m_open(std::move(open)) {}

Documents Documents::installed() {
    // First in the list, so a copy beside the executable wins over one in a data directory.
    QStringList folders{QDir(QCoreApplication::applicationDirPath())
                            .absoluteFilePath(QStringLiteral("../share/") + subfolder)};
    for (const QString& data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << QDir(data).filePath(subfolder);
    return Documents(folders, &QDesktopServices::openUrl);
}

QString Documents::path(const QString& name, const QString& language) const {
    // The language comes from the settings file: it names a file, never a folder.
    const auto letters = [](const QString& text) {
        // "cs" passes; "../cs", "en-GB" and an empty text do not, and path() then returns empty
        // without looking at the disk.
        return !text.isEmpty() &&
               std::all_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
    };
    if (!letters(name) || !letters(language))
        return {};
    const QString file = name + u'-' + language + QStringLiteral(".txt");
    for (const QString& folder : m_folders) {
        const QFileInfo info(QDir(folder).filePath(file));
        // A folder that happens to have this name is passed over and the search goes on.
        if (info.isFile())
            return info.absoluteFilePath();
    }
    return {};
}

void Documents::open(const QString& name, const QString& language) const {
    const QString file = path(name, language);
    if (!file.isEmpty())
        m_open(QUrl::fromLocalFile(file));
}
