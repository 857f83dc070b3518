/*
 * Stores values as JSON, one file per name, in the folder given at construction. save() creates
 * that folder when needed, and read() gives back the value, or nothing when there is no such file.
 * File system failures are thrown as FileError, so callers need a try block, as
 * Studio::persistPrefs() has.
 */
#pragma once
// Stand-in with the store's interface until the storage library lands; removed then.

#include "Errors.h"
#include "Json.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>

#include <optional>

class HistoryStorage {
public:
    explicit HistoryStorage(QString directory) : m_directory(std::move(directory)) {}
    QString directory() const { return m_directory; }
    static QString defaultDirectory() {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               QStringLiteral("/com.kestrune.Parlino");
    }

    template <typename T> std::optional<T> read(const QString& name) const {
        QFile file(m_directory + QLatin1Char('/') + name);
        // A missing file is normal before the first save, so it is kept apart from an existing one
        // that cannot be opened.
        if (!file.exists())
            return std::nullopt;
        if (!file.open(QIODevice::ReadOnly))
            throw FileError(file.errorString());
        return Json::decode<T>(file.readAll());
    }

    template <typename T> void save(const T& value, const QString& name) const {
        if (!QDir().mkpath(m_directory))
            throw FileError(QStringLiteral("cannot create ") + m_directory);
        const QByteArray bytes = Json::encode(value);
        QSaveFile file(m_directory + QLatin1Char('/') + name);
        // QSaveFile replaces the target only in commit(), so a failed or short write leaves the
        // previous file whole.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw FileError(file.errorString());
    }

private:
    QString m_directory;
};
