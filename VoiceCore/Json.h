#pragma once

#include "Entry.h"
#include "Errors.h"
#include "Preferences.h"
#include "Term.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QList>

// The JSON form of the records: compact, strict. Decoding fails as a whole (DecodingError) on
// a missing required key, a value of the wrong type or an unknown enumeration raw value; a
// present null counts as an absent optional. Encoding fails (EncodingError) on a number that
// is not finite, since JSON cannot carry it.
template <typename T> struct JsonCodec;

template <> struct JsonCodec<Term> {
    static QJsonValue encode(const Term& term);
    static Term decode(const QJsonValue& json);
};

template <> struct JsonCodec<Entry> {
    static QJsonValue encode(const Entry& entry);
    static Entry decode(const QJsonValue& json);
};

template <> struct JsonCodec<Preferences> {
    static QJsonValue encode(const Preferences& prefs);
    static Preferences decode(const QJsonValue& json);
};

template <typename T> struct JsonCodec<QList<T>> {
    static QJsonValue encode(const QList<T>& list) {
        QJsonArray array;
        for (const T& item : list)
            array.append(JsonCodec<T>::encode(item));
        return array;
    }
    static QList<T> decode(const QJsonValue& json) {
        if (!json.isArray())
            throw DecodingError(QStringLiteral("expected an array"));
        QList<T> list;
        const QJsonArray array = json.toArray();
        list.reserve(array.size());
        for (const QJsonValue& item : array)
            list.append(JsonCodec<T>::decode(item));
        return list;
    }
};

namespace Json {

// A whole document: the top level is an object or an array.
QByteArray toBytes(const QJsonValue& value);
QJsonValue fromBytes(const QByteArray& bytes);

template <typename T> QByteArray encode(const T& value) {
    return toBytes(JsonCodec<T>::encode(value));
}

template <typename T> T decode(const QByteArray& bytes) {
    return JsonCodec<T>::decode(fromBytes(bytes));
}

} // namespace Json
