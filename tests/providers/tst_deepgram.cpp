/*
 * Runs the Deepgram client against a fake provider on this machine and checks what it sends and
 * how it reads the answers. initTestCase() makes one recording and points the client at the fake
 * through an environment variable, so it has to come before the first client is used. init() then
 * gives each test a good standing answer, which a test replaces by queueing its own. Outcomes are
 * compared as the words of TaskRunner::describe(), requests as the fake recorded them. The reading
 * of transcripts is also tested directly, without a request.
 */
#include "Deepgram.h"
#include "FakeProvider.h"
#include "TaskRunner.h"
#include "TestAudio.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Made up for the tests. It must come back in the header as "Token dg-test-123", not as a Bearer
// token.
const QString key = QStringLiteral("dg-test-123");

// transcriptIn() reports a bad answer by throwing, so both ways out are turned into one string the
// data rows can name. Text that is not JSON reaches it as an empty object.
QString outcomeOf(const QByteArray& json) {
    try {
        return QStringLiteral("ok: ") +
               Deepgram::transcriptIn(QJsonDocument::fromJson(json).object());
    } catch (...) {
        return TaskRunner::describe(std::current_exception());
    }
}

} // namespace

class DeepgramTest : public QObject {
    Q_OBJECT

    FakeProvider m_fake;
    TestAudio::Tone m_audio;
    // A reference to the recording's own directory, not a second one. It is bound when the test
    // object is built, so m_audio stays declared before it.
    QTemporaryDir& m_dir = m_audio.dir;
    QString m_tone;
    QByteArray m_toneBytes;

private slots:
    void initTestCase() {
        QVERIFY2(m_audio.make(), "ffmpeg could not make a test recording");
        m_tone = m_audio.path;
        m_toneBytes = m_audio.bytes;
        // The closing slash belongs to the base: the client's paths, such as "listen?...", start
        // without one.
        qputenv("PARLINO_DEEPGRAM_URL", m_fake.base(QStringLiteral("v1/")).toUtf8());
    }

    void init() {
        m_fake.clear();
        // Set after clear(), so that clearing can't take it away. Tests that expect no request
        // have it too: a request sent by mistake would then succeed and not pass for a refusal.
        m_fake.setStandingAnswer(FakeAnswer::json(
            R"({"metadata":{},"results":{"channels":[{"alternatives":[{"transcript":" Dobrý den. "}]}]}})"));
    }

    void transcribeSendsRawAudio_data() {
        // Just the exact codes "cs" and "en" are passed on. Everything else in these rows, even
        // "CS", falls back to detection and is no error.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("query");
        QTest::newRow("cs") << "cs" << QByteArray("language=cs");
        QTest::newRow("en") << "en" << QByteArray("language=en");
        QTest::newRow("auto") << "auto" << QByteArray("detect_language=true");
        QTest::newRow("empty") << "" << QByteArray("detect_language=true");
        QTest::newRow("other language") << "de" << QByteArray("detect_language=true");
        QTest::newRow("case differs") << "CS" << QByteArray("detect_language=true");
    }
    void transcribeSendsRawAudio() {
        QFETCH(QString, language);
        QFETCH(QByteArray, query);
        // A term is given, yet the target below has no parameter for it: the query is compared
        // whole, so sending the term would fail the test.
        const QList<Term> terms{Term(QStringLiteral("Parlino"), QString())};
        const auto outcome = TaskRunner::run(
            Deepgram(language).transcribe(m_tone, key, QStringLiteral("nova-3"), terms, {}));
        QCOMPARE(TaskRunner::describe(outcome), "ok");
        QCOMPARE(*outcome.value, "Dobrý den.");
        const RecordedRequest& request = m_fake.requests().first();
        QCOMPARE(request.method, "POST");
        // For "cs" the whole target is "/v1/listen?model=nova-3&smart_format=true&language=cs".
        QCOMPARE(request.target, "/v1/listen?model=nova-3&smart_format=true&" + query);
        QCOMPARE(request.header("Authorization"), "Token " + key.toUtf8());
        QCOMPARE(request.header("Content-Type"), "audio/mp4");
        // The body is the file itself, with no form around it, which is why the model and language
        // travel in the query.
        QCOMPARE(request.body, m_toneBytes);
    }

    void defaultLanguageDetects() {
        QCOMPARE(Deepgram().language(), "auto");
        QCOMPARE(Deepgram().listenPath(),
                 "listen?model=nova-3&smart_format=true&detect_language=true");
    }

    // A model other than nova-3 is turned down by the client, with the same word as for a model a
    // service does not have.
    void otherModelIsNotAsked() {
        QCOMPARE(TaskRunner::describe(
                     TaskRunner::run(Deepgram().transcribe(m_tone, key, "nova-2", {}, {}))),
                 "modelUnavailable");
        // Gives a request sent by mistake time to reach the fake. Checked at once, the list could
        // be empty just because the request was still on its way.
        QTest::qWait(20);
        QVERIFY(m_fake.requests().isEmpty());
    }

    void unreadableFileSendsNothing_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << m_dir.filePath(QStringLiteral("missing.m4a"));
        // A directory exists, so a check for existence alone would let it through; it has to fail
        // on reading.
        QTest::newRow("directory") << m_dir.path();
    }
    void unreadableFileSendsNothing() {
        QFETCH(QString, path);
        QCOMPARE(TaskRunner::describe(
                     TaskRunner::run(Deepgram().transcribe(path, key, "nova-3", {}, {}))),
                 "file error");
        QTest::qWait(20);
        QVERIFY(m_fake.requests().isEmpty());
    }

    void serviceLimitIsTooLarge() {
        // The queued answer goes before the standing one from init(), so the client sees the 413.
        m_fake.enqueue(FakeAnswer::json(R"({"err_code":"PAYLOAD_TOO_LARGE"})", 413));
        QCOMPARE(TaskRunner::describe(
                     TaskRunner::run(Deepgram().transcribe(m_tone, key, "nova-3", {}, {}))),
                 "tooLarge");
    }

    // There is no model list to fetch: the client asks for a token to test the key, and on success
    // names nova-3 itself. A 200 with an empty object proves nothing about the key and is
    // malformed, while the content of a non-empty one is not looked at.
    void modelsChecksKey_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("accepted") << 200 << QByteArray(R"({"access_token":"x","expires_in":30})")
                                  << "ok";
        QTest::newRow("any non-empty object") << 200 << QByteArray(R"({"anything":null})") << "ok";
        QTest::newRow("empty object") << 200 << QByteArray("{}") << "malformed";
        QTest::newRow("rejected") << 401 << QByteArray(R"({"err_code":"INVALID_AUTH"})")
                                  << "unauthorized";
        QTest::newRow("lacks permission") << 403 << QByteArray("{}") << "forbidden";
    }
    void modelsChecksKey() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        m_fake.enqueue(FakeAnswer::json(answer, status));
        const auto outcome = TaskRunner::run(Deepgram(QStringLiteral("cs")).models(key, {}));
        QCOMPARE(TaskRunner::describe(outcome), expected);
        // There is a value just in the accepted rows; the request below is checked for the refused
        // ones as well.
        if (outcome.value)
            QCOMPARE(*outcome.value, QSet<QString>{QStringLiteral("nova-3")});
        const RecordedRequest& request = m_fake.requests().first();
        QCOMPARE(request.method, "GET");
        QCOMPARE(request.target, "/v1/auth/token");
        QCOMPARE(request.header("Authorization"), "Token " + key.toUtf8());
    }

    void neverEdits_data() {
        QTest::addColumn<Style>("style");
        // Even the raw style fails here, where the OpenAI client hands the text back unchanged.
        QTest::newRow("raw") << Style::raw;
        QTest::newRow("standard") << Style::standard;
    }
    void neverEdits() {
        QFETCH(Style, style);
        QCOMPARE(TaskRunner::describe(TaskRunner::run(
                     Deepgram().edit(QStringLiteral("text"), key, style, Preferences(), {}))),
                 "modelUnavailable");
        QTest::qWait(20);
        QVERIFY(m_fake.requests().isEmpty());
    }

    void transcriptAnswers_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        // Three transcripts, of which the first alternative of the first channel wins and is
        // trimmed: " one " gives "ok: one". The line breaks in the raw string are plain JSON white
        // space.
        QTest::newRow("first channel and alternative") << QByteArray(R"({"results":{"channels":[
            {"alternatives":[{"transcript":" one "},{"transcript":"two"}]},
            {"alternatives":[{"transcript":"three"}]}]}})")
                                                       << "ok: one";
        QTest::newRow("only whitespace")
            << QByteArray(R"({"results":{"channels":[{"alternatives":[{"transcript":" \n "}]}]}})")
            << "malformed";
        // From here on each row breaks the path results, channels, alternatives, transcript at one
        // step, by leaving it out, emptying it or giving it another type. Each must end as
        // malformed, not as an empty transcript.
        QTest::newRow("no results") << QByteArray(R"({"metadata":{}})") << "malformed";
        QTest::newRow("results not an object") << QByteArray(R"({"results":[]})") << "malformed";
        QTest::newRow("no channels") << QByteArray(R"({"results":{"channels":[]}})") << "malformed";
        QTest::newRow("channel not an object")
            << QByteArray(R"({"results":{"channels":[1]}})") << "malformed";
        QTest::newRow("no alternatives")
            << QByteArray(R"({"results":{"channels":[{"alternatives":[]}]}})") << "malformed";
        QTest::newRow("transcript missing")
            << QByteArray(R"({"results":{"channels":[{"alternatives":[{"words":[]}]}]}})")
            << "malformed";
        QTest::newRow("transcript not a string")
            << QByteArray(R"({"results":{"channels":[{"alternatives":[{"transcript":1}]}]}})")
            << "malformed";
    }
    void transcriptAnswers() {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(outcomeOf(json), expected);
    }
};

// A QCoreApplication is enough: the client and the fake need an event loop, but no display.
QTEST_GUILESS_MAIN(DeepgramTest)
#include "tst_deepgram.moc"
