/*
 * Pins down the JSON form of preferences and history entries, and the behaviour of the small value
 * types around them. JsonCodec turns a record into a JSON value and back, and Json adds the step
 * to and from bytes. Many tests encode a default record, change one key and decode it again: a
 * wrong value or a missing required key must fail the whole record with DecodingError, while an
 * absent optional key stays absent and gets its default when it is asked for. The tests share just
 * the constant key lists, so they do not depend on their order.
 */
#include "AIProvider.h"
#include "CancelToken.h"
#include "ConnectionIssue.h"
#include "Json.h"
#include "OpenAI.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <cmath>

namespace {

// A complete, valid record to start from. A test that changes one key of it knows that a failure
// comes from that key.
QJsonObject encodedDefaults() {
    return JsonCodec<Preferences>::encode(Preferences::withLanguages({"en-US"})).toObject();
}

// Lets a DecodingError through to the caller, where the tests of bad input expect it.
Preferences decodePrefs(const QJsonObject& object) {
    return JsonCodec<Preferences>::decode(object);
}

// Keys that are left out of the JSON while their field is unset. A missing one and a null one both
// mean unset.
const QStringList optionalKeys{
    "speechProvider", "editingProvider", "enhancement", "shortcutMode",      "doubleTapInterval",
    "soundFeedback",  "haptics",         "autoInsert",  "copyOnEditFailure", "deepgramLanguage",
    "keepInMenuBar",  "microphone",      "customURL",   "customSpeechModel", "customTextModel"};

// Keys that are written each time and must be present when reading. A new required field belongs
// here too, or the count in the test of the defaults no longer fits.
const QStringList requiredKeys{"language",  "appearance", "style",   "custom",    "speechModel",
                               "textModel", "hold",       "keyCode", "modifiers", "shortcutName",
                               "history",   "onboarded",  "rules",   "gmail",     "terms"};

} // namespace

// Each test builds its own records, so there is nothing to set up or clean between them.
class RecordsTest : public QObject {
    Q_OBJECT

private slots:
    void defaultLanguage_data() {
        // The first language alone decides: if it begins with `cs` the result is Czech, otherwise
        // English, also for an empty list.
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Czech first") << QStringList{"cs-CZ", "en-US"} << "cs";
        QTest::newRow("plain cs") << QStringList{"cs"} << "cs";
        QTest::newRow("English first") << QStringList{"en-US", "cs-CZ"} << "en";
        QTest::newRow("empty") << QStringList{} << "en";
        QTest::newRow("prefix is case-sensitive") << QStringList{"CS-cz"} << "en";
        // Czech in second place is not looked for, even though the first language is not supported
        // either.
        QTest::newRow("Slovak") << QStringList{"sk-SK", "cs-CZ"} << "en";
    }
    void defaultLanguage() {
        QFETCH(QStringList, languages);
        QFETCH(QString, expected);
        QCOMPARE(Preferences::withLanguages(languages).language, expected);
    }

    void defaultsEncodeWithoutOptionalsAndRoundTrip() {
        const Preferences prefs = Preferences::withLanguages({"cs-CZ"});
        const QJsonObject json = JsonCodec<Preferences>::encode(prefs).toObject();
        for (const QString& key : optionalKeys)
            QVERIFY2(!json.contains(key), qPrintable(key));
        for (const QString& key : requiredKeys)
            QVERIFY2(json.contains(key), qPrintable(key));
        // All required keys were found above, so an equal count means that no further key was
        // written.
        QCOMPARE(json.size(), requiredKeys.size());
        QCOMPARE(json.value("shortcutName").toString(), "Alt+Space");
        QCOMPARE(json.value("keyCode").toInt(), 49);
        QCOMPARE(json.value("modifiers").toInt(), 2048);
        // The whole object is compared, so a default rule that is added, dropped or changed shows
        // up here. The order does not matter in a JSON object.
        const QJsonObject rules{{"code", "coding"},
                                {"code-oss", "coding"},
                                {"com.visualstudio.code", "coding"},
                                {"cursor", "coding"},
                                {"thunderbird", "email"},
                                {"org.mozilla.Thunderbird", "email"},
                                {"org.gnome.Evolution", "email"}};
        QCOMPARE(json.value("rules").toObject(), rules);

        const QByteArray bytes = Json::encode(prefs);
        QVERIFY(!bytes.contains('\n')); // compact
        // The unset optionals must come back unset, not filled with their defaults, for the two
        // records to be equal.
        QCOMPARE(Json::decode<Preferences>(bytes), prefs);
    }

    // Only a new record gets the default rules; a stored one keeps its own, even none.
    void storedRulesAreKept_data() {
        QTest::addColumn<QJsonObject>("rules");
        QTest::newRow("none") << QJsonObject{};
        QTest::newRow("an earlier version's defaults")
            << QJsonObject{{"com.microsoft.VSCode", "coding"}, {"com.apple.mail", "email"}};
    }

    void storedRulesAreKept() {
        QFETCH(QJsonObject, rules);
        QJsonObject json = encodedDefaults();
        // Replaces the default rules that the encoded record already carries.
        json.insert("rules", rules);
        const Preferences prefs = decodePrefs(json);
        // For the row `none` the result must be an empty object again: decoding may not take it as
        // a sign to put the defaults back.
        QCOMPARE(JsonCodec<Preferences>::encode(prefs).toObject().value("rules").toObject(), rules);
    }

    void everyFieldRoundTrips() {
        // The fields below get values that can be told from an untouched record, so one that the
        // codec forgets makes the final comparison fail.
        Preferences prefs = Preferences::withLanguages({});
        prefs.appearance = "dark";
        prefs.style = Style::custom;
        prefs.custom = "Use British spelling.";
        prefs.speechProvider = AIProvider::groq;
        prefs.editingProvider = AIProvider::gemini;
        prefs.enhancement = false;
        prefs.shortcutMode = ShortcutMode::handsFree;
        prefs.doubleTapInterval = 0.35;
        prefs.soundFeedback = true;
        // False is also what an unset value means here, yet it must be stored: a choice the user
        // made is different from no choice.
        prefs.haptics = false;
        prefs.autoInsert = false;
        prefs.copyOnEditFailure = true;
        prefs.deepgramLanguage = "cs";
        prefs.keepInMenuBar = false;
        prefs.microphone = "alsa_input.usb-Blue_Yeti-00.analog-stereo";
        prefs.customURL = "http://192.168.1.20:8080/v1/";
        prefs.customSpeechModel = "Systran/faster-whisper-large-v3";
        prefs.customTextModel = "llama3.2:3b";
        prefs.hold = false;
        // The largest unsigned 32-bit number. It does not fit a signed int, so a conversion
        // through one would lose it.
        prefs.keyCode = 4294967295u;
        prefs.modifiers = 0;
        prefs.shortcutName = "Right Super";
        prefs.history = false;
        prefs.onboarded = true;
        prefs.rules = {{"org.gnome.TextEditor", Style::casual}};
        prefs.gmail = true;
        // A term may have no heard form; the empty text must be kept and not be read as missing.
        prefs.terms = {Term("Next.js", "next js"), Term("Kubernetes", "")};

        const QJsonObject json = JsonCodec<Preferences>::encode(prefs).toObject();
        // With all optionals set, each of their keys has to appear, the counterpart of the test of
        // the defaults.
        for (const QString& key : optionalKeys)
            QVERIFY2(json.contains(key), qPrintable(key));
        QCOMPARE(json.value("speechProvider").toString(), "groq");
        QCOMPARE(json.value("shortcutMode").toString(), "handsFree");
        QCOMPARE(json.value("microphone").toString(), "alsa_input.usb-Blue_Yeti-00.analog-stereo");
        QCOMPARE(json.value("customURL").toString(), "http://192.168.1.20:8080/v1/");
        QCOMPARE(Json::decode<Preferences>(Json::encode(prefs)), prefs);
    }

    // The compatible server's typed names are used only while it is the provider; the other
    // providers keep using the catalogue's fields.
    void modelsInUse() {
        Preferences prefs = Preferences::withLanguages({});
        prefs.customSpeechModel = "whisper-1";
        prefs.customTextModel = "qwen2.5";
        // No provider is set yet, so OpenAI is in use and the typed names are ignored.
        QCOMPARE(prefs.speechModelInUse(), "gpt-transcribe");
        QCOMPARE(prefs.textModelInUse(), "gpt-4.1-mini");
        prefs.speechProvider = AIProvider::custom;
        QCOMPARE(prefs.speechModelInUse(), "whisper-1");
        // Speech and editing choose their providers separately: making the server the speech
        // provider leaves the text model alone.
        QCOMPARE(prefs.textModelInUse(), "gpt-4.1-mini");
        prefs.editingProvider = AIProvider::custom;
        QCOMPARE(prefs.textModelInUse(), "qwen2.5");
        prefs.customTextModel.reset();
        // Without a typed name the result is empty. It does not fall back to the catalogue's
        // model, which the server may not know.
        QCOMPARE(prefs.textModelInUse(), "");

        QJsonObject json = encodedDefaults();
        json.insert("speechProvider", "custom");
        QCOMPARE(decodePrefs(json).speechProvider, AIProvider(AIProvider::custom));
    }

    void requiredKeyMissingFailsWholeRecord_data() {
        QTest::addColumn<QString>("key");
        // One row for each key, so a failure names the key that was let through.
        for (const QString& key : requiredKeys)
            QTest::newRow(qPrintable(key)) << key;
    }
    void requiredKeyMissingFailsWholeRecord() {
        QFETCH(QString, key);
        QJsonObject json = encodedDefaults();
        json.remove(key);
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodePrefs(json));
        // Starts again from a full record, because the key was just removed from this one.
        json = encodedDefaults();
        json.insert(key, QJsonValue::Null); // null is absence, and absence is an error here
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodePrefs(json));
    }

    void invalidValueFailsWholeRecord_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        // Names of cases are matched exactly, including capitals.
        QTest::newRow("style capitalised") << "style" << QJsonValue("Raw");
        QTest::newRow("style unknown") << "style" << QJsonValue("formal");
        QTest::newRow("gmail as string") << "gmail" << QJsonValue("true");
        QTest::newRow("language as number") << "language" << QJsonValue(1);
        // A key code must be a whole number from 0 to 4294967295. The rows here try a value below,
        // one between and one above.
        QTest::newRow("keyCode negative") << "keyCode" << QJsonValue(-1);
        QTest::newRow("keyCode fraction") << "keyCode" << QJsonValue(49.5);
        // One more than the largest unsigned 32-bit number. Cutting it down to 32 bits would give
        // 0, a valid code, so it has to be refused.
        QTest::newRow("keyCode too large") << "keyCode" << QJsonValue(4294967296.0);
        QTest::newRow("keyCode as string") << "keyCode" << QJsonValue("49");
        QTest::newRow("rules as array") << "rules" << QJsonValue(QJsonArray{});
        // A single bad rule fails the record; it is not skipped.
        QTest::newRow("rule style unknown")
            << "rules" << QJsonValue(QJsonObject{{"com.apple.mail", "Email"}});
        QTest::newRow("terms as object") << "terms" << QJsonValue(QJsonObject{});
        // The strictness reaches into nested records: the id is fine here, but one missing field
        // of one term is enough.
        QTest::newRow("term without heard")
            << "terms"
            << QJsonValue(QJsonArray{
                   QJsonObject{{"id", "0E6F3C1A-2B4D-4E5F-8A9B-0C1D2E3F4A5B"}, {"spelling", "X"}}});
        QTest::newRow("term id not a UUID")
            << "terms"
            << QJsonValue(
                   QJsonArray{QJsonObject{{"id", "1234"}, {"spelling", "X"}, {"heard", ""}}});
        // From here on the keys are optional. Optional means that the key may be missing, not that
        // a wrong value is taken as missing.
        QTest::newRow("speechProvider unknown") << "speechProvider" << QJsonValue("azure");
        QTest::newRow("editingProvider capitalised") << "editingProvider" << QJsonValue("OpenAI");
        QTest::newRow("shortcutMode unknown") << "shortcutMode" << QJsonValue("doubleTap");
        // Numbers do not stand in for booleans, although 1 would convert to true in C++.
        QTest::newRow("enhancement as number") << "enhancement" << QJsonValue(1);
        QTest::newRow("doubleTapInterval as string") << "doubleTapInterval" << QJsonValue("0.4");
        QTest::newRow("deepgramLanguage as bool") << "deepgramLanguage" << QJsonValue(true);
        QTest::newRow("microphone as number") << "microphone" << QJsonValue(0);
        QTest::newRow("customURL as object") << "customURL" << QJsonValue(QJsonObject{});
        QTest::newRow("customSpeechModel as number") << "customSpeechModel" << QJsonValue(1);
        QTest::newRow("customTextModel as bool") << "customTextModel" << QJsonValue(false);
    }
    void invalidValueFailsWholeRecord() {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject json = encodedDefaults();
        // Overwrites the good value, or adds the key if it is an optional one that the defaults
        // leave out.
        json.insert(key, value);
        QVERIFY_THROWS_EXCEPTION(DecodingError, decodePrefs(json));
    }

    // Keys of a newer version are kept for the next save. A known optional that is null is
    // absent and not kept, so that clearing it stays cleared.
    void unknownKeysAreKeptAndNullOptionalsAreAbsent() {
        QJsonObject json = encodedDefaults();
        for (const QString& key : optionalKeys)
            json.insert(key, QJsonValue::Null);
        // An unknown null is kept as well, also inside a list. Its meaning is not known here, so
        // dropping it could change the setting.
        const QJsonObject future{{"someFutureSetting", 42},
                                 {"futureList", QJsonArray{"a", QJsonValue::Null}},
                                 {"futureNull", QJsonValue::Null}};
        for (auto it = future.constBegin(); it != future.constEnd(); ++it)
            json.insert(it.key(), it.value());

        Preferences prefs = decodePrefs(json);
        QVERIFY(!prefs.speechProvider);
        QVERIFY(!prefs.doubleTapInterval);
        QVERIFY(!prefs.keepInMenuBar);
        QVERIFY(!prefs.microphone);
        // Holds exactly the unknown keys; the known ones set to null above must not slip in.
        QCOMPARE(prefs.unknownKeys, future);

        // Built from defaults that have no optional keys, so the comparison also shows that the
        // nulls are not written again.
        QJsonObject expected = encodedDefaults();
        for (auto it = future.constBegin(); it != future.constEnd(); ++it)
            expected.insert(it.key(), it.value());
        QCOMPARE(JsonCodec<Preferences>::encode(prefs).toObject(), expected);

        prefs.unknownKeys = {};
        // Without the unknown keys nothing sets the record apart from a new one: an optional read
        // as null is the same as one never set.
        QCOMPARE(prefs, Preferences::withLanguages({"en"}));
    }

    void notAnObjectFails() {
        // A wrong top-level type, empty input and text that breaks off all end in the same
        // exception, so a caller has one case to handle.
        QVERIFY_THROWS_EXCEPTION(DecodingError, Json::decode<Preferences>("[]"));
        QVERIFY_THROWS_EXCEPTION(DecodingError, Json::decode<Preferences>(""));
        QVERIFY_THROWS_EXCEPTION(DecodingError, Json::decode<Preferences>("{\"language\":"));
    }

    // JSON has no NaN or infinity, and Qt would write null instead. That would read back as an
    // unset interval, or make an entry unreadable for lack of its duration, so encoding has to
    // fail first.
    void nonFiniteNumbersDoNotEncode() {
        Preferences prefs;
        prefs.doubleTapInterval = std::nan("");
        QVERIFY_THROWS_EXCEPTION(EncodingError, Json::encode(prefs));
        prefs.doubleTapInterval = INFINITY;
        QVERIFY_THROWS_EXCEPTION(EncodingError, Json::encode(prefs));
        Entry entry("a", "b", Style::raw, 1);
        entry.duration = -INFINITY;
        // One bad entry fails the whole list; it is not left out.
        QVERIFY_THROWS_EXCEPTION(EncodingError, Json::encode(QList<Entry>{entry}));
    }

    // The optional mode wins when it is set. Otherwise the required `hold` flag decides between
    // hold and toggle.
    void effectiveValues_data() {
        QTest::addColumn<std::optional<ShortcutMode>>("mode");
        QTest::addColumn<bool>("hold");
        QTest::addColumn<ShortcutMode>("expected");
        QTest::newRow("absent, hold")
            << std::optional<ShortcutMode>() << true << ShortcutMode::hold;
        QTest::newRow("absent, not hold")
            << std::optional<ShortcutMode>() << false << ShortcutMode::toggle;
        QTest::newRow("present wins") << std::optional<ShortcutMode>(ShortcutMode::handsFree)
                                      << true << ShortcutMode::handsFree;
    }
    void effectiveValues() {
        QFETCH(std::optional<ShortcutMode>, mode);
        QFETCH(bool, hold);
        QFETCH(ShortcutMode, expected);
        Preferences prefs;
        prefs.shortcutMode = mode;
        prefs.hold = hold;
        QCOMPARE(prefs.mode(), expected);
    }

    void tapIntervalIsDefaultedAndClamped() {
        Preferences prefs;
        QCOMPARE(prefs.tapInterval(), 0.4);
        // Pairs of stored and used seconds. Values are held between 0.2 and 0.8, so 0.05 becomes
        // 0.2 and 3 becomes 0.8. NaN compares false with both limits and would pass a plain clamp,
        // so it gets the default of 0.4.
        const std::pair<double, double> cases[] = {{0.05, 0.2}, {0.2, 0.2}, {0.55, 0.55},
                                                   {0.8, 0.8},  {3, 0.8},   {std::nan(""), 0.4}};
        for (const auto& [stored, used] : cases) {
            prefs.doubleTapInterval = stored;
            QCOMPARE(prefs.tapInterval(), used);
        }
        // Nothing is set in this record: the answers are defaults that the methods supply. Some
        // flags default to on and others to off, so reading an unset flag as false would be wrong
        // for the first three.
        const Preferences absent;
        QVERIFY(absent.enhancementOn() && absent.autoInsertOn() && absent.keepsInMenuBar());
        QVERIFY(!absent.soundsOn() && !absent.hapticsOn() && !absent.copiesOnEditFailure());
        QCOMPARE(absent.deepgramLanguageOrAuto(), "auto");
        QCOMPARE(absent.speechProviderOrDefault(), AIProvider::openai);
    }

    void entryRoundTripsDateAndWritesUpperCaseId() {
        Entry entry("hello world", "Hello, world.", Style::email, 2.75);
        // The date is a count of seconds with a fraction. Cutting it to whole seconds on the way
        // would be noticed below.
        entry.date = 787654321.123456789;
        const QJsonArray json = JsonCodec<QList<Entry>>::encode({entry}).toArray();
        const QJsonObject object = json.first().toObject();
        QVERIFY(object.value("date").isDouble());
        const QString id = object.value("id").toString();
        // 32 hex digits and 4 hyphens. With the braces that QUuid adds by default it would be 38.
        QCOMPARE(id.size(), 36);
        // QUuid writes lower case by itself, so the codec has to raise the letters.
        QCOMPARE(id, id.toUpper());
        QCOMPARE(object.value("style").toString(), "email");

        const auto decoded = Json::decode<QList<Entry>>(Json::encode(QList<Entry>{entry}));
        QCOMPARE(decoded.size(), 1);
        QCOMPARE(decoded.first(), entry);
        // QCOMPARE allows doubles to differ by about one part in a million million, which is less
        // than a millisecond for this date.
        QCOMPARE(decoded.first().date, 787654321.123456789);
    }

    void entryDecodingIsStrict() {
        const QJsonObject valid =
            JsonCodec<Entry>::encode(Entry("a", "b", Style::raw, 1)).toObject();
        // Shows that the record is readable before anything is removed, so each failure below is
        // due to the missing key.
        QCOMPARE(JsonCodec<Entry>::decode(valid).original, "a");
        // An entry has no optional keys; losing any of these makes it unreadable.
        for (const char* key : {"id", "date", "original", "output", "style", "duration"}) {
            QJsonObject json = valid;
            json.remove(key);
            QVERIFY_THROWS_EXCEPTION(DecodingError, JsonCodec<Entry>::decode(json));
        }
        QJsonObject lowerCaseId = valid;
        // Ids are written in upper case but read in either, and both spellings give the same id.
        lowerCaseId.insert("id", valid.value("id").toString().toLower());
        QCOMPARE(JsonCodec<Entry>::decode(lowerCaseId).id, JsonCodec<Entry>::decode(valid).id);
        QVERIFY_THROWS_EXCEPTION(DecodingError, Json::decode<QList<Entry>>("[{}]"));
        // An empty history is valid, unlike a list with an empty entry in it.
        QCOMPARE(Json::decode<QList<Entry>>("[]").size(), 0);
    }

    void newEntryIsDatedNow() {
        const double before = ReferenceDate::now();
        const Entry entry("a", "b", Style::raw, 0);
        // The clock is read before the entry is made, so the date cannot be earlier. The five
        // seconds leave room for a slow machine.
        QVERIFY(entry.date >= before && entry.date - before < 5);
        QVERIFY(!entry.id.isNull());
        // 2001-01-01 is the reference date
        QCOMPARE(ReferenceDate::toDateTime(0).toSecsSinceEpoch(), 978307200);
    }

    void termsCompareAllFields() {
        const Term a("Next.js", "next js");
        const Term b("Next.js", "next js");
        // The texts are equal, but each new term gets an id of its own, and the id counts in the
        // comparison.
        QVERIFY(a != b);
        // A copy keeps the id and is equal until one of its fields changes.
        Term c = a;
        QCOMPARE(c, a);
        c.heard = "nextjs";
        QVERIFY(c != a);
    }

    void enumerationRawValues() {
        // The lookup gives an optional, which is empty for a name it does not know. Capitals
        // count, as they do when a record is decoded.
        QCOMPARE(fromRawValue<Style>(u"raw"), Style::raw);
        QVERIFY(!fromRawValue<Style>(u"Raw"));
        QCOMPARE(allCases<Style>().size(), 7u);
        // The order of the cases is part of the check: the custom style comes last.
        QCOMPARE(rawValue(allCases<Style>().back()), "custom");
        QCOMPARE(fromRawValue<ShortcutMode>(u"handsFree"), ShortcutMode::handsFree);
        QVERIFY(!fromRawValue<ShortcutMode>(u"handsfree"));
        QCOMPARE(AIProvider::fromRawValue(u"groq"), AIProvider(AIProvider::groq));
        QVERIFY(!AIProvider::fromRawValue(u"Groq"));
    }

    void providerCatalogue() {
        QStringList names;
        for (AIProvider p : AIProvider::allCases())
            names << p.rawValue();
        // Fixes the order as well as the names, so a new provider cannot be added without a change
        // here.
        QCOMPARE(names, QStringList({"openai", "gemini", "deepgram", "groq", "custom"}));
        QCOMPARE(AIProvider(AIProvider::gemini).name(), "Google Gemini");
        // A product name is the same in each language; the compatible server below has a
        // description instead, which is translated.
        QCOMPARE(AIProvider(AIProvider::gemini).name(u"cs"), "Google Gemini");
        QCOMPARE(AIProvider(AIProvider::custom).name(u"en"), "Compatible server");
        QCOMPARE(AIProvider(AIProvider::custom).name(u"cs"), "Kompatibilní server");
        // It names no models and has no web pages; its models are typed, so it still edits.
        const AIProvider custom = AIProvider::custom;
        QVERIFY(custom.speechModels().isEmpty() && custom.textModels().isEmpty());
        QVERIFY(custom.keyURL().isEmpty() && custom.pricingURL().isEmpty());
        QVERIFY(custom.edits());
        QVERIFY(AIProvider(AIProvider::openai).edits());
        // Groq and Deepgram offer no text models. Having none does not decide it alone, since the
        // custom server has none either and still edits.
        QVERIFY(!AIProvider(AIProvider::groq).edits());
        QVERIFY(AIProvider(AIProvider::deepgram).textModels().isEmpty());
        QVERIFY(AIProvider(AIProvider::groq).textModels().isEmpty());
        QCOMPARE(AIProvider(AIProvider::openai).speechModels(), OpenAI::speechModels());
        QCOMPARE(AIProvider(AIProvider::openai).textModels(), OpenAI::textModels());
        QCOMPARE(AIProvider(AIProvider::groq).speechModels().first(), "whisper-large-v3-turbo");
        for (AIProvider p : AIProvider::allCases()) {
            // The custom server has no web pages, as checked above, so its empty addresses would
            // fail here.
            if (p == AIProvider::custom)
                continue;
            QVERIFY(p.keyURL().startsWith("https://"));
            QVERIFY(p.pricingURL().startsWith("https://"));
        }
    }

    void connectionIssueIsThrowable() {
        try {
            throw ConnectionIssue(ConnectionIssue::rateLimit);
        } catch (const ConnectionIssue& issue) {
            QCOMPARE(issue, ConnectionIssue::rateLimit);
            QVERIFY(issue != ConnectionIssue::network);
            // Equal values must have equal hashes, or a QHash would not find an issue it holds.
            QVERIFY(qHash(issue) == qHash(ConnectionIssue(ConnectionIssue::rateLimit)));
        }
    }

    // Follows one token through its life: an action waits for the cancel, runs once, and one that
    // is added too late runs immediately.
    void cancelTokenRunsActionsOnce() {
        CancelToken token;
        QObject context;
        int runs = 0;
        token.onCancel(&context, [&] { ++runs; });
        token.check(); // not cancelled yet: no throw
        const CancelToken copy = token;
        // The action was registered on the original, so this works because copies share their
        // state.
        copy.cancel();
        // A second cancel has no effect: the count below stays at 1.
        copy.cancel();
        // Read straight after cancel() with no event loop in between, so the action must have run
        // inside that call.
        QCOMPARE(runs, 1);
        QVERIFY(token.isCancelled());
        QVERIFY_THROWS_EXCEPTION(Cancelled, token.check());
        token.onCancel(&context, [&] { ++runs; }); // already cancelled: runs at once
        // The late action ran once; the first one was not run again.
        QCOMPARE(runs, 2);
    }
};

// These tests need no window, so the main() made here does without a display. The moc code is
// included because the class lives in a .cpp file.
QTEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
