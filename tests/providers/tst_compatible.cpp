// The OpenAI client pointed at a compatible server on this machine or the local network, with
// the fake provider standing in for the server.
#include "FakeProvider.h"
#include "OpenAI.h"
#include "TaskRunner.h"
#include "TestAudio.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QTest>

namespace {

using Problem = ProviderHTTP::AddressProblem;

// Text that is not JSON, or is not an object, comes out as an empty object, so a bad request body
// shows up as a failed comparison and not as a crash.
QJsonObject parse(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object();
}

// The client picks the boundary itself, so a test can learn it just from the request. The bytes
// after the lead are taken as they stand; another content type gives an empty boundary, and the
// body comparison then fails.
QByteArray boundaryOf(const RecordedRequest& request) {
    const QByteArray lead = "multipart/form-data; boundary=";
    const QByteArray type = request.header("Content-Type");
    return type.startsWith(lead) ? type.mid(lead.size()) : QByteArray();
}

// The transcription form, written out by hand: the same bytes OpenAI gets.
QByteArray expectedForm(const QByteArray& boundary, const QByteArray& model,
                        const QByteArray& audio) {
    // The body is compared byte for byte, so order counts: the model first, then the file. With
    // the boundary "b" it opens with "--b", the next part starts after a line break and "--b", and
    // the end is "--b--". An extra field, such as a language, would fail the test.
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\n" + model +
           "\r\n--" + boundary +
           "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"dictation.m4a\"\r\n"
           "Content-Type: audio/mp4\r\n\r\n" +
           audio + "\r\n--" + boundary + "--\r\n";
}

// Sends every request of the application through the fake, as an HTTP proxy, for as long as it
// lives: what the client sends to another machine's address then arrives at the fake instead.
struct ProxiedThrough {
    // The proxy is set for the whole process, so the client needs no knowledge of it. The object
    // has to be a named local: a temporary would be gone before the first request.
    explicit ProxiedThrough(const FakeProvider& fake) {
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), fake.port()));
    }
    // Runs also when a failed QCOMPARE returns from the test early. Without it the tests after
    // this one would go on sending through the fake as a proxy.
    ~ProxiedThrough() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }
};

} // namespace

// The tests share one fake and one recording. A typical one queues an answer, runs the client's
// task to its end with TaskRunner, then compares two things: the outcome put into a word by
// describe(), and the request the fake recorded.
class CompatibleTest : public QObject {
    Q_OBJECT

    FakeProvider m_fake;
    // Made once in initTestCase(). The path goes to the client and the bytes are what the upload
    // must contain.
    TestAudio::Tone m_audio;

    // A new client for each call, so nothing is carried from one request to the next. The base is
    // asked for without a closing slash, and the targets must still come out as "/v1/...".
    OpenAI server() const { return OpenAI::compatible(m_fake.base(QStringLiteral("v1"))); }

private slots:
    void initTestCase() {
        // A failure here makes Qt Test skip the test functions, since the uploads have nothing to
        // send without the recording.
        QVERIFY2(m_audio.make(), "ffmpeg could not make a test recording");
        // The public services are never the ones asked here.
        qputenv("PARLINO_OPENAI_URL", "http://127.0.0.1:9/unused/");
    }

    // Qt Test calls this before each data row too. The tests read requests().first() and count
    // from zero, so a request left from the row before would be taken for their own.
    void init() { m_fake.clear(); }

    void keylessDictationOverPlainHttp() {
        m_fake.enqueue(FakeAnswer::json(R"({"text":" Dobrý den. "})"));
        const OpenAI client = server();
        QCOMPARE(client.provider(), AIProvider::custom);
        // A null key stands for a server that wants none: the request goes out with no
        // Authorization header at all, not with an empty one.
        const auto outcome =
            TaskRunner::run(client.transcribe(m_audio.path, QString(), "whisper-1", {}, {}));
        QCOMPARE(TaskRunner::describe(outcome), "ok");
        // The spaces around the served text are gone: " Dobrý den. " becomes "Dobrý den.".
        QCOMPARE(*outcome.value, "Dobrý den.");

        const RecordedRequest& request = m_fake.requests().first();
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.target, "/v1/audio/transcriptions");
        QVERIFY(!request.hasHeader("Authorization"));
        QCOMPARE(request.body, expectedForm(boundaryOf(request), "whisper-1", m_audio.bytes));
    }

    void keyedRequestsCarryTheKey() {
        m_fake.enqueue(FakeAnswer::json(R"({"data":[{"id":"whisper-1"},{"id":"llama3"}]})"));
        const auto outcome = TaskRunner::run(server().models(QStringLiteral("local-secret"), {}));
        QCOMPARE(TaskRunner::describe(outcome), "ok");
        // Compared as a set, so the order in which the server lists its models does not matter.
        QCOMPARE(*outcome.value, (QSet<QString>{"whisper-1", "llama3"}));
        const RecordedRequest& request = m_fake.requests().first();
        QCOMPARE(request.method, "GET");
        QCOMPARE(request.target, "/v1/models");
        QCOMPARE(request.header("Authorization"), "Bearer local-secret");
    }

    // An answering server without a model list is accepted; other failures stay failures.
    void modelListAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no models endpoint") << 404 << "ok";
        QTest::newRow("method not allowed there") << 405 << "ok";
        QTest::newRow("endpoint not implemented") << 501 << "ok";
        QTest::newRow("key refused") << 401 << "unauthorized";
        QTest::newRow("key forbidden") << 403 << "forbidden";
        QTest::newRow("server error") << 500 << "service";
    }
    void modelListAnswers() {
        QFETCH(int, status);
        QFETCH(QString, expected);
        // Each row gets the same body, so the status alone decides the outcome.
        m_fake.enqueue(FakeAnswer::json(R"({"detail":"Not Found"})", status));
        const auto outcome = TaskRunner::run(server().models(QString(), {}));
        QCOMPARE(TaskRunner::describe(outcome), expected);
        // There is a value just in the rows that expect "ok". It must be empty: the server was
        // accepted, but it named no models, and a caller can't take the empty set as proof that a
        // model is missing.
        if (outcome.value)
            QVERIFY(outcome.value->isEmpty());
    }

    // OpenAI's own client still fails on a 404: only the compatible server may lack the list.
    void openAIStillRequiresItsModelList() {
        // Set before OpenAI() is constructed below, so the default client asks the fake and not
        // the unused address from initTestCase().
        qputenv("PARLINO_OPENAI_URL", m_fake.base(QStringLiteral("v1/")).toUtf8());
        m_fake.enqueue(FakeAnswer::json("{}", 404));
        QCOMPARE(TaskRunner::describe(TaskRunner::run(OpenAI().models("sk-x", {}))),
                 "modelUnavailable");
        qputenv("PARLINO_OPENAI_URL", "http://127.0.0.1:9/unused/");
    }

    // The same 404 that passes for a missing model list is a failure here: for a transcription it
    // means that the server does not know the model.
    void wrongModelNameIsReported() {
        m_fake.enqueue(
            FakeAnswer::json(R"({"error":{"message":"model 'whisper-9' not found"}})", 404));
        const auto outcome =
            TaskRunner::run(server().transcribe(m_audio.path, QString(), "whisper-9", {}, {}));
        QCOMPARE(TaskRunner::describe(outcome), "modelUnavailable");
    }

    void editingGoesThroughChatCompletions() {
        // Two choices, to show that the first one is taken and trimmed, and the second left out.
        // The two raw strings are joined into one JSON text.
        m_fake.enqueue(FakeAnswer::json(
            R"({"choices":[{"index":0,"message":{"role":"assistant","content":" Ahoj, Petře. "}},)"
            R"({"index":1,"message":{"role":"assistant","content":"other"}}]})"));
        Preferences prefs = Preferences::withLanguages({});
        // Both model names are set, so a client that read the wrong preference would send
        // "gpt-4.1-mini" and fail the body comparison.
        prefs.textModel = "gpt-4.1-mini"; // OpenAI's, not the server's
        prefs.customTextModel = "qwen2.5:7b";
        // The term is applied before sending: "ahoj petr e" goes out as "ahoj Petře", which is the
        // user message expected below.
        prefs.terms = {Term("Petře", "petr e")};
        const auto outcome =
            TaskRunner::run(server().edit("ahoj petr e", "k-1", Style::casual, prefs, {}));
        QCOMPARE(TaskRunner::describe(outcome), "ok");
        QCOMPARE(*outcome.value, "Ahoj, Petře.");

        const RecordedRequest& request = m_fake.requests().first();
        QCOMPARE(request.target, "/v1/chat/completions");
        QCOMPARE(request.header("Content-Type"), "application/json");
        QCOMPARE(request.header("Authorization"), "Bearer k-1");
        // Compared as parsed objects, so key order and white space are free, but an additional
        // field would fail. The instruction comes from the same function the client offers, so
        // this checks that it is sent for this style and these preferences, not how it is worded.
        const QJsonObject expected{
            {"model", "qwen2.5:7b"},
            {"messages",
             QJsonArray{QJsonObject{{"role", "system"},
                                    {"content", OpenAI::editInstruction(Style::casual, prefs)}},
                        QJsonObject{{"role", "user"}, {"content", "ahoj Petře"}}}}};
        QCOMPARE(parse(request.body), expected);
    }

    void chatAnswers_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no choices") << QByteArray(R"({"choices":[]})") << "malformed";
        QTest::newRow("choices not a list") << QByteArray(R"({"choices":{}})") << "malformed";
        QTest::newRow("no message") << QByteArray(R"({"choices":[{"text":"x"}]})") << "malformed";
        QTest::newRow("content not text")
            << QByteArray(R"({"choices":[{"message":{"content":null}}]})") << "malformed";
        // Trimming leaves nothing of this content, and that counts as a malformed answer, not as
        // an empty text.
        QTest::newRow("only white space")
            << QByteArray(R"({"choices":[{"message":{"content":" \n"}}]})") << "malformed";
        QTest::newRow("text") << QByteArray(R"({"choices":[{"message":{"content":"Ok."}}]})")
                              << "ok: Ok.";
    }
    void chatAnswers() {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QString outcome;
        try {
            // The prefix keeps a text apart from an error word: an answer that read "malformed"
            // would give "ok: malformed".
            outcome = QStringLiteral("ok: ") + OpenAI::chatAnswerIn(parse(json));
        } catch (...) {
            // current_exception() holds the error just inside the handler, so it is described here
            // and compared after the block.
            outcome = TaskRunner::describe(std::current_exception());
        }
        QCOMPARE(outcome, expected);
    }

    // Without a model name nothing is sent; a raw transcript is never edited at all.
    void nothingSentWithoutModel() {
        // No customTextModel is set on these preferences, which is what makes the edit below fail.
        Preferences prefs = Preferences::withLanguages({});
        QCOMPARE(
            TaskRunner::describe(TaskRunner::run(server().edit("a", {}, Style::email, prefs, {}))),
            "modelUnavailable");
        QCOMPARE(TaskRunner::describe(
                     TaskRunner::run(server().transcribe(m_audio.path, {}, QString(), {}, {}))),
                 "modelUnavailable");
        // The raw style succeeds with the same preferences that failed above, so it is settled
        // before the model is looked at. The text comes back with its spaces, untrimmed.
        const auto raw = TaskRunner::run(server().edit(" a ", {}, Style::raw, prefs, {}));
        QCOMPARE(*raw.value, " a ");
        QCOMPARE(m_fake.requests().size(), 0);
    }

    // Another machine's plain HTTP address: without a key the request goes there, with one it
    // is refused before anything is sent. The fake is the proxy every request would pass.
    void keyNeverTravelsInTheClear() {
        const ProxiedThrough proxy(m_fake);
        // Ready for the keyed calls as well, so one that slipped through would be answered and not
        // just fail for want of an answer.
        m_fake.setStandingAnswer(FakeAnswer::json(R"({"data":[]})"));
        const OpenAI lan = OpenAI::compatible(QStringLiteral("http://192.0.2.10:8080/v1/"));

        QCOMPARE(TaskRunner::describe(TaskRunner::run(lan.models(QString(), {}))), "ok");
        QCOMPARE(m_fake.requests().size(), 1);
        // The connection went to the fake, so the Host header is what shows which machine the
        // client meant to reach.
        QCOMPARE(m_fake.requests().first().header("Host"), "192.0.2.10:8080");
        QVERIFY(!m_fake.requests().first().hasHeader("Authorization"));

        QCOMPARE(TaskRunner::describe(TaskRunner::run(lan.models("secret", {}))), "network");
        QCOMPARE(TaskRunner::describe(
                     TaskRunner::run(lan.transcribe(m_audio.path, "secret", "m", {}, {}))),
                 "network");
        // "network" could also come from a failed connection. The count still being 1 proves that
        // neither keyed call went out.
        QCOMPARE(m_fake.requests().size(), 1);
    }

    void addressProblems_data() {
        QTest::addColumn<QString>("address");
        // Whether a key would be sent along. It can change the problem, but not the "unencrypted"
        // column, which depends on the address alone.
        QTest::addColumn<bool>("keyed");
        QTest::addColumn<Problem>("problem");
        QTest::addColumn<bool>("unencrypted");
        // A single space, not an empty string: a blank address counts as missing.
        QTest::newRow("empty") << " " << false << Problem::missing << false;
        QTest::newRow("ftp") << "ftp://files.lan/v1/" << false << Problem::notHttp << false;
        QTest::newRow("file") << "file:///run/server.sock" << false << Problem::notHttp << false;
        // What stands before the first colon reads as a scheme, here "localhost", so the address
        // is not HTTP rather than invalid.
        QTest::newRow("no scheme") << "localhost:8080/v1/" << false << Problem::notHttp << false;
        QTest::newRow("no host") << "http:///v1/" << false << Problem::invalid << false;
        // Plain HTTP to this machine stays on it, so a key is allowed and the address is not
        // reported as unencrypted. The next two rows hold the same for the name and for IPv6.
        QTest::newRow("loopback, key")
            << "http://127.0.0.1:8080/v1/" << true << Problem::none << false;
        QTest::newRow("localhost, key")
            << "http://localhost:11434/v1/" << true << Problem::none << false;
        QTest::newRow("IPv6 loopback, key")
            << "http://[::1]:8000/v1/" << true << Problem::none << false;
        // Unencrypted and yet no problem: without a key the address may be used. The next row adds
        // a key and turns it into keyExposed; its capital "HTTP" shows that the scheme's case is
        // ignored.
        QTest::newRow("network, no key")
            << "http://192.168.1.20:8080/v1/" << false << Problem::none << true;
        QTest::newRow("network, key")
            << "HTTP://gpu-box.lan/v1/" << true << Problem::keyExposed << true;
        QTest::newRow("https, key") << "https://gpu-box.lan/v1/" << true << Problem::none << false;
    }
    void addressProblems() {
        QFETCH(QString, address);
        QFETCH(bool, keyed);
        QFETCH(Problem, problem);
        QFETCH(bool, unencrypted);
        QCOMPARE(ProviderHTTP::problemWith(address, keyed), problem);
        QCOMPARE(ProviderHTTP::unencrypted(address), unencrypted);
    }

    // The host is this machine, so it is the scheme that rules the address out. The refusal comes
    // as an outcome of the task, with the same word as for an exposed key.
    void otherSchemesAreNeverAsked() {
        const OpenAI client = OpenAI::compatible(QStringLiteral("ftp://127.0.0.1/v1/"));
        QCOMPARE(TaskRunner::describe(TaskRunner::run(client.models(QString(), {}))), "network");
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file has to be included after the
// class, because a Q_OBJECT class defined in a .cpp file gets its meta-object code that way.
QTEST_GUILESS_MAIN(CompatibleTest)
#include "tst_compatible.moc"
