/*
 * Turns the records into JSON values and back, and whole JSON documents into bytes and back. On
 * the way in, the bytes are parsed, the codec checks that it has an object, and a Reader hands out
 * its keys one by one, throwing at the first that is missing or wrong. On the way out, the codec
 * builds the value and toBytes writes it. Keys that the Preferences decoder did not ask for travel
 * along in the record and are written again by its encoder, so loading and saving does not lose
 * them.
 */
#include "Json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// Both texts go in through a single arg call, so a "%2" inside a key taken from the file is not
// mistaken for a placeholder. As this never returns, callers may use the checked value right after
// the test.
[[noreturn]] void fail(const QString& key, const char* problem) {
    throw DecodingError(QStringLiteral("\"%1\": %2").arg(key, QLatin1String(problem)));
}

// Without this check toObject would turn a string or an array into an empty object, and the error
// would then name a missing key instead of the real problem.
QJsonObject object(const QJsonValue& json, const char* record) {
    if (!json.isObject())
        throw DecodingError(QStringLiteral("%1: expected an object").arg(QLatin1String(record)));
    return json.toObject();
}

// Reads one key of an object; `required` keys must be present and not null. Remembers the keys
// it was asked for, so that the others can be kept.
class Reader {
public:
    explicit Reader(QJsonObject object) : m_object(std::move(object)) {}

    QJsonValue required(const QString& key) const {
        m_known.append(key);
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            fail(key, "required key is missing");
        return value;
    }

    // The key is noted even when it is absent or null. A null optional is therefore not among the
    // unread keys, and the next save leaves it out.
    std::optional<QJsonValue> optional(const QString& key) const {
        m_known.append(key);
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return value;
    }

    QString string(const QString& key) const { return asString(key, required(key)); }
    bool boolean(const QString& key) const { return asBool(key, required(key)); }
    double number(const QString& key) const { return asNumber(key, required(key)); }

    quint32 unsigned32(const QString& key) const {
        const double value = number(key);
        // The range is tested on the double, because converting one that does not fit into quint32
        // is undefined. 4294967295 passes; 4294967296, -1 and 1.5 are refused.
        if (value < 0 || value > std::numeric_limits<quint32>::max() || std::floor(value) != value)
            fail(key, "expected an unsigned 32-bit integer");
        return static_cast<quint32>(value);
    }

    QUuid uuid(const QString& key) const {
        // QUuid::fromString does not throw on bad text but returns a null UUID, and it also takes
        // the form with braces. The pattern is checked first so that only the plain hyphenated
        // form gets through, in either letter case.
        static const QRegularExpression form(QStringLiteral(
            "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
        const QString text = string(key);
        if (!form.match(text).hasMatch())
            fail(key, "expected a UUID");
        return QUuid::fromString(text);
    }

    template <typename E> E enumeration(const QString& key) const {
        return asEnum<E>(key, required(key));
    }

    // The converter receives the key as well, so its error can name it. Only an absent or null key
    // gives an empty result; a value of the wrong type still throws.
    template <typename T, typename Convert>
    std::optional<T> optionalOf(const QString& key, Convert convert) const {
        if (const auto value = optional(key))
            return convert(key, *value);
        return std::nullopt;
    }

    // The static converters take the key first and the value second, the shape optionalOf calls,
    // so they can be passed to it directly.
    static QString asString(const QString& key, const QJsonValue& value) {
        if (!value.isString())
            fail(key, "expected a string");
        return value.toString();
    }
    static bool asBool(const QString& key, const QJsonValue& value) {
        if (!value.isBool())
            fail(key, "expected true or false");
        return value.toBool();
    }
    static double asNumber(const QString& key, const QJsonValue& value) {
        // Qt has one JSON number type, so isDouble also holds for whole numbers such as 5.
        if (!value.isDouble())
            fail(key, "expected a number");
        return value.toDouble();
    }
    template <typename E> static E asEnum(const QString& key, const QJsonValue& value) {
        const auto parsed = fromRawValue<E>(asString(key, value));
        if (!parsed)
            fail(key, "unknown value");
        return *parsed;
    }

    // The keys of the object that none of the above was asked for.
    QJsonObject unread() const {
        // Works on a copy, so the reader stays usable. The result depends on what was read so far:
        // with {"hold": true, "x": 1}, once "hold" has been read, {"x": 1} remains.
        QJsonObject rest = m_object;
        for (const QString& key : std::as_const(m_known))
            rest.remove(key);
        return rest;
    }

private:
    QJsonObject m_object;
    // Mutable because the decoders hold a const Reader while its reading methods still have to
    // note their keys.
    mutable QStringList m_known;
};

// Qt would write NaN or an infinity as null without complaint, and the decoder would then take the
// number for missing. Throwing here stops that before any bytes exist.
QJsonValue finite(double value, const char* key) {
    if (!std::isfinite(value))
        throw EncodingError(QStringLiteral("\"%1\": number is not finite").arg(QLatin1String(key)));
    return value;
}

QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

QJsonValue JsonCodec<Term>::encode(const Term& term) {
    return QJsonObject{
        {"id", uuidText(term.id)}, {"spelling", term.spelling}, {"heard", term.heard}};
}

Term JsonCodec<Term>::decode(const QJsonValue& json) {
    const Reader r(object(json, "Term"));
    Term term;
    term.id = r.uuid("id");
    term.spelling = r.string("spelling");
    term.heard = r.string("heard");
    return term;
}

QJsonValue JsonCodec<Entry>::encode(const Entry& entry) {
    return QJsonObject{
        {"id", uuidText(entry.id)},       {"date", finite(entry.date, "date")},
        {"original", entry.original},     {"output", entry.output},
        {"style", rawValue(entry.style)}, {"duration", finite(entry.duration, "duration")},
    };
}

Entry JsonCodec<Entry>::decode(const QJsonValue& json) {
    // Extra keys of an Entry, as of a Term, are ignored without an error and are gone after the
    // next save; only Preferences keeps its own.
    const Reader r(object(json, "Entry"));
    Entry entry;
    entry.id = r.uuid("id");
    entry.date = r.number("date");
    entry.original = r.string("original");
    entry.output = r.string("output");
    entry.style = r.enumeration<Style>("style");
    entry.duration = r.number("duration");
    return entry;
}

QJsonValue JsonCodec<Preferences>::encode(const Preferences& p) {
    QJsonObject rules;
    for (auto it = p.rules.cbegin(); it != p.rules.cend(); ++it)
        rules.insert(it.key(), rawValue(it.value()));

    // These keys are written unconditionally because decode requires every one of them. A new
    // setting added as required would make existing files without it fail to load; an optional one
    // would not. The key code and modifiers are widened to qint64, since decode accepts values up
    // to 4294967295, more than an int holds.
    QJsonObject o{
        {"language", p.language},
        {"appearance", p.appearance},
        {"style", rawValue(p.style)},
        {"custom", p.custom},
        {"speechModel", p.speechModel},
        {"textModel", p.textModel},
        {"hold", p.hold},
        {"keyCode", qint64(p.keyCode)},
        {"modifiers", qint64(p.modifiers)},
        {"shortcutName", p.shortcutName},
        {"history", p.history},
        {"onboarded", p.onboarded},
        {"rules", rules},
        {"gmail", p.gmail},
        {"terms", JsonCodec<QList<Term>>::encode(p.terms)},
    };
    // An empty optional leaves its key out instead of writing null, so "not set" survives a save
    // and a load without turning into a value.
    const auto put = [&o](const char* key, const auto& optional, auto convert) {
        if (optional)
            o.insert(QLatin1String(key), convert(*optional));
    };
    const auto same = [](const auto& v) { return QJsonValue(v); };
    put("speechProvider", p.speechProvider, [](AIProvider v) { return v.rawValue(); });
    put("editingProvider", p.editingProvider, [](AIProvider v) { return v.rawValue(); });
    put("enhancement", p.enhancement, same);
    put("shortcutMode", p.shortcutMode, [](ShortcutMode v) { return rawValue(v); });
    put("doubleTapInterval", p.doubleTapInterval,
        [](double v) { return finite(v, "doubleTapInterval"); });
    put("soundFeedback", p.soundFeedback, same);
    put("haptics", p.haptics, same);
    put("autoInsert", p.autoInsert, same);
    put("copyOnEditFailure", p.copyOnEditFailure, same);
    put("deepgramLanguage", p.deepgramLanguage, same);
    put("keepInMenuBar", p.keepInMenuBar, same);
    put("microphone", p.microphone, same);
    put("customURL", p.customURL, same);
    put("customSpeechModel", p.customSpeechModel, same);
    put("customTextModel", p.customTextModel, same);
    // The kept keys go in last and only fill gaps, so a current setting wins over a kept value
    // with the same key.
    for (auto it = p.unknownKeys.constBegin(); it != p.unknownKeys.constEnd(); ++it)
        if (!o.contains(it.key()))
            o.insert(it.key(), it.value());
    return o;
}

Preferences JsonCodec<Preferences>::decode(const QJsonValue& json) {
    const Reader r(object(json, "Preferences"));
    Preferences p;
    p.language = r.string("language");
    p.appearance = r.string("appearance");
    p.style = r.enumeration<Style>("style");
    p.custom = r.string("custom");
    p.speechModel = r.string("speechModel");
    p.textModel = r.string("textModel");

    // AIProvider has its own static fromRawValue, so Reader::asEnum, which calls the free
    // template, is not used for it. The lambda has the same parameters and gives the same error.
    const auto provider = [](const QString& key, const QJsonValue& v) {
        const auto parsed = AIProvider::fromRawValue(Reader::asString(key, v));
        if (!parsed)
            fail(key, "unknown value");
        return *parsed;
    };
    p.speechProvider = r.optionalOf<AIProvider>("speechProvider", provider);
    p.editingProvider = r.optionalOf<AIProvider>("editingProvider", provider);
    p.enhancement = r.optionalOf<bool>("enhancement", &Reader::asBool);
    p.shortcutMode = r.optionalOf<ShortcutMode>("shortcutMode", &Reader::asEnum<ShortcutMode>);
    p.doubleTapInterval = r.optionalOf<double>("doubleTapInterval", &Reader::asNumber);
    p.soundFeedback = r.optionalOf<bool>("soundFeedback", &Reader::asBool);
    p.haptics = r.optionalOf<bool>("haptics", &Reader::asBool);
    p.autoInsert = r.optionalOf<bool>("autoInsert", &Reader::asBool);
    p.copyOnEditFailure = r.optionalOf<bool>("copyOnEditFailure", &Reader::asBool);
    p.deepgramLanguage = r.optionalOf<QString>("deepgramLanguage", &Reader::asString);
    p.keepInMenuBar = r.optionalOf<bool>("keepInMenuBar", &Reader::asBool);
    p.microphone = r.optionalOf<QString>("microphone", &Reader::asString);
    p.customURL = r.optionalOf<QString>("customURL", &Reader::asString);
    p.customSpeechModel = r.optionalOf<QString>("customSpeechModel", &Reader::asString);
    p.customTextModel = r.optionalOf<QString>("customTextModel", &Reader::asString);

    p.hold = r.boolean("hold");
    p.keyCode = r.unsigned32("keyCode");
    p.modifiers = r.unsigned32("modifiers");
    p.shortcutName = r.string("shortcutName");
    p.history = r.boolean("history");
    p.onboarded = r.boolean("onboarded");

    const QJsonValue rulesJson = r.required("rules");
    if (!rulesJson.isObject())
        fail("rules", "expected an object");
    // Drops whatever rules a default-constructed Preferences holds, so that the result has exactly
    // those of the file and a deleted rule cannot come back.
    p.rules.clear();
    const QJsonObject rules = rulesJson.toObject();
    // The prefix makes the error point at the entry: a bad style under "abc" is reported as
    // "rules.abc". A single bad entry fails the whole record.
    for (auto it = rules.constBegin(); it != rules.constEnd(); ++it)
        p.rules.insert(it.key(),
                       Reader::asEnum<Style>(QStringLiteral("rules.") + it.key(), it.value()));

    p.gmail = r.boolean("gmail");
    // The list codec does not know the key, so a value that is no array is reported just as
    // "expected an array".
    p.terms = JsonCodec<QList<Term>>::decode(r.required("terms"));
    // Has to follow every read above. A key read after this point would also land in unknownKeys,
    // and once that optional was cleared, encode would write the old value again.
    p.unknownKeys = r.unread();
    return p;
}

namespace Json {

// QJsonDocument holds only an array or an object at the top, so a bare string, number or null is
// refused here.
QByteArray toBytes(const QJsonValue& value) {
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    throw EncodingError(QStringLiteral("a document must be an object or an array"));
}

QJsonValue fromBytes(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(QStringLiteral("invalid JSON at offset %1: %2")
                                .arg(error.offset)
                                .arg(error.errorString()));
    // The kind of the top level is passed on unchecked, since the codec knows what it needs: "[]"
    // parses, but decoding it as Preferences fails with "Preferences: expected an object". Empty
    // input is already a parse error above.
    if (document.isArray())
        return document.array();
    return document.object();
}

} // namespace Json
