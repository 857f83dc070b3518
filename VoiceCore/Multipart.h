#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// A multipart/form-data body built in one piece: text fields in order, then one file, then the
// closing delimiter. Field names and the file's name are fixed texts of the callers, never user
// input, so they are written without escaping.
namespace Multipart {

struct File {
    QString field;
    QString filename;
    QString type;
    QByteArray bytes;
};

// A fresh boundary: a random UUID in upper case, which never occurs in a text field.
QString newBoundary();

QString contentType(const QString& boundary);

QByteArray body(const QString& boundary, const QList<std::pair<QString, QString>>& fields,
                const File& file);

} // namespace Multipart
