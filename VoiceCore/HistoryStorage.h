#pragma once

#include "Errors.h"
#include "Json.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The application's JSON files in one private directory. A read takes a whole file; a save
// replaces a whole file atomically, so a reader sees the old file or the new one, never a mix,
// and a failed save leaves the old file as it was.
//
// Failures keep their kind: FileError for anything the file system refuses (a missing file is
// not a failure for read), DecodingError for a file whose content is not the expected record,
// EncodingError for a value JSON cannot carry (nothing is written then).
//
// Only regular files are read, and no file larger than its type's limit is read or written.
class HistoryStorage {
public:
    // Touches nothing on disk; the directory is created by the first save.
    explicit HistoryStorage(QString directory);

    QString directory() const { return m_directory; }

    // $XDG_DATA_HOME/com.kestrune.Parlino (~/.local/share/... when the variable is unset).
    static QString defaultDirectory();

    // Far above what the application writes (years of daily dictation stay well below the
    // history's), low enough that a file that is not ours cannot fill the memory.
    template <typename T> static constexpr qint64 sizeLimit = 64 * 1024 * 1024;

    // The decoded content of `name`, or nothing when the file (or the directory) does not exist.
    template <typename T> std::optional<T> read(const QString& name) const {
        const std::optional<QByteArray> bytes = readFile(name, sizeLimit<T>);
        if (!bytes)
            return std::nullopt;
        return Json::decode<T>(*bytes);
    }

    // Creates the directory with mode 0700 when missing, or narrows it to 0700, then replaces
    // `name` with the encoded value. The new content is in a file of mode 0600 from its first
    // byte on.
    template <typename T> void save(const T& value, const QString& name) const {
        createDirectory();
        writeFile(Json::encode(value), name, sizeLimit<T>);
    }

private:
    QString path(const QString& name) const;
    std::optional<QByteArray> readFile(const QString& name, qint64 limit) const;
    void createDirectory() const;
    void writeFile(const QByteArray& bytes, const QString& name, qint64 limit) const;

    QString m_directory;
};

template <> inline constexpr qint64 HistoryStorage::sizeLimit<Preferences> = 1024 * 1024;
