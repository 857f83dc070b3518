/*
 * Lays out the bytes of a file upload and its content type; both must be given the same boundary,
 * or the server cannot find the parts.
 */
#include "Multipart.h"

#include <QUuid>

namespace Multipart {

QString newBoundary() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString contentType(const QString& boundary) {
    return QStringLiteral("multipart/form-data; boundary=") + boundary;
}

QByteArray body(const QString& boundary, const QList<std::pair<QString, QString>>& fields,
                const File& file) {
    const QByteArray delimiter = "--" + boundary.toUtf8();
    QByteArray out;
    out.reserve(file.bytes.size() + 1024);
    for (const auto& [name, value] : fields) {
        out += delimiter + "\r\nContent-Disposition: form-data; name=\"" + name.toUtf8() +
               "\"\r\n\r\n" + value.toUtf8() + "\r\n";
    }
    out += delimiter + "\r\nContent-Disposition: form-data; name=\"" + file.field.toUtf8() +
           "\"; filename=\"" + file.filename.toUtf8() +
           "\"\r\nContent-Type: " + file.type.toUtf8() + "\r\n\r\n";
    out += file.bytes;
    // The line break before the delimiter belongs to the delimiter, not to the file's bytes, and
    // the two trailing hyphens mark the end of the body.
    out += "\r\n" + delimiter + "--\r\n";
    return out;
}

} // namespace Multipart
