#pragma once

#include <QStringList>
#include <QUrl>

#include <functional>

// The documents shipped with the application ("Privacy", "Guide"): one plain-text file per
// interface language, "<name>-<language>.txt", opened with the desktop's default application.
class Documents {
public:
    using Opener = std::function<bool(const QUrl&)>;

    Documents(QStringList folders, Opener open);
    // Where the application installs them: share/parlino/documents beside the executable's
    // folder (in the build tree too), then the same under every XDG data directory.
    static Documents installed();

    // The document's file, or empty when no folder has it.
    QString path(const QString& name, const QString& language) const;
    // Opens the document; a missing one opens nothing.
    void open(const QString& name, const QString& language) const;

private:
    QStringList m_folders;
    Opener m_open;
};
