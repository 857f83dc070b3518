#pragma once

#include "ConnectionIssue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// Small readers shared by the clients' answer parsing: an answer that lacks what is needed is
// `malformed`, whatever else it holds.
namespace JsonAnswer {

[[noreturn]] inline void malformed() {
    throw ConnectionIssue(ConnectionIssue::malformed);
}

// The elements of an array of objects; nothing when the value is no array or any element is no
// object.
inline std::optional<QList<QJsonObject>> objects(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<QJsonObject> list;
    list.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return std::nullopt;
        list.append(element.toObject());
    }
    return list;
}

// The text without surrounding whitespace and line breaks; a result that is empty is no answer.
inline QString usableText(const QString& text) {
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        malformed();
    return trimmed;
}

} // namespace JsonAnswer
