/*
 * Runs ProviderHTTP against local servers in the test process and checks both what reaches the
 * wire and how each ending is classified. A test points a provider's base address at such a server
 * through an environment variable, then builds the ProviderHTTP, runs its request with TaskRunner
 * and compares the one-word description of the outcome. FakeProvider records requests and hands
 * out prepared answers; StallingServer stands for a service that hangs, trickles or floods. The
 * fake server is shared by the tests and reset before each of them, while the environment variable
 * stays set, so a test has to set its own address first.
 */
#include "FakeProvider.h"
#include "ProviderHTTP.h"
#include "StallingServer.h"
#include "TaskRunner.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Plain ASCII without line breaks, so it can stand in a header unchanged and be compared there
// byte for byte.
const QString key = QStringLiteral("sk-test-123");

// The leading slash is cut off because FakeProvider::base() is given paths without one:
// `/openai/v1/` becomes `openai/v1/`.
QString prefixOf(AIProvider provider) {
    // The path of the public base address, which the override keeps.
    return QUrl(ProviderHTTP::defaultBase(provider)).path().mid(1);
}

// The variable belongs to the whole process and is not restored afterwards. Set it before building
// the ProviderHTTP that is to use it.
void pointAt(AIProvider provider, const QString& base) {
    qputenv(ProviderHTTP::environmentVariable(provider), base.toUtf8());
}

// Runs a request without type or body, which goes out as a GET, and returns once it has an
// outcome. The default token is a fresh one that nobody cancels.
TaskRunner::Outcome<QJsonObject> get(const ProviderHTTP& http, const QString& path,
                                     CancelToken cancel = {}) {
    return TaskRunner::run(http.request(path, key, std::nullopt, std::nullopt, cancel));
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in `_data` fills the table for the test
// of the same name, which then runs once per row.
class ProviderHTTPTest : public QObject {
    Q_OBJECT

    FakeProvider m_fake;

    // Sets the address before constructing, so a request for `models` reaches the fake server as
    // `/v1/models`.
    ProviderHTTP fakeOpenAI() {
        pointAt(AIProvider::openai, m_fake.base(QStringLiteral("v1/")));
        return ProviderHTTP(AIProvider::openai);
    }

private slots:
    // Qt Test calls this before each test and each row. Tests count the recorded requests and read
    // the first one, so those of the previous row must be gone.
    void init() {
        m_fake.clear();
        // An empty object counts as a good answer, so tests that look just at the request need not
        // queue one.
        m_fake.setStandingAnswer(FakeAnswer::json("{}"));
    }

    void publicBaseAddresses_data() {
        QTest::addColumn<AIProvider>("provider");
        QTest::addColumn<QString>("base");
        QTest::newRow("openai") << AIProvider(AIProvider::openai) << "https://api.openai.com/v1/";
        QTest::newRow("groq") << AIProvider(AIProvider::groq) << "https://api.groq.com/openai/v1/";
        QTest::newRow("gemini") << AIProvider(AIProvider::gemini)
                                << "https://generativelanguage.googleapis.com/v1beta/";
        QTest::newRow("deepgram") << AIProvider(AIProvider::deepgram)
                                  << "https://api.deepgram.com/v1/";
    }
    void publicBaseAddresses() {
        QFETCH(AIProvider, provider);
        QFETCH(QString, base);
        // The previous row, or the shell that started the test, may have left an override that
        // would hide the public address.
        qunsetenv(ProviderHTTP::environmentVariable(provider));
        QCOMPARE(ProviderHTTP(provider).base(), base);
        // An override without the final slash still takes relative paths.
        pointAt(provider, QStringLiteral("http://127.0.0.1:9/x"));
        // The added slash matters for relative addresses: `models` against `/x` would replace the
        // x and give `/models`, while against `/x/` it gives `/x/models`.
        QCOMPARE(ProviderHTTP(provider).base(), QStringLiteral("http://127.0.0.1:9/x/"));
    }

    void keyHeaderAndGet_data() {
        QTest::addColumn<AIProvider>("provider");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("value");
        // The header another provider uses for its key. Checking that it is missing shows that the
        // key travels in one form and not in both.
        QTest::addColumn<QByteArray>("absent");
        QTest::newRow("openai") << AIProvider(AIProvider::openai) << QByteArray("Authorization")
                                << "Bearer " + key.toUtf8() << QByteArray("x-goog-api-key");
        QTest::newRow("groq") << AIProvider(AIProvider::groq) << QByteArray("Authorization")
                              << "Bearer " + key.toUtf8() << QByteArray("x-goog-api-key");
        QTest::newRow("gemini") << AIProvider(AIProvider::gemini) << QByteArray("x-goog-api-key")
                                << key.toUtf8() << QByteArray("Authorization");
        QTest::newRow("deepgram") << AIProvider(AIProvider::deepgram) << QByteArray("Authorization")
                                  << "Token " + key.toUtf8() << QByteArray("x-goog-api-key");
    }
    void keyHeaderAndGet() {
        QFETCH(AIProvider, provider);
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, absent);
        const QString prefix = prefixOf(provider);
        // The fake server takes over the provider's own path, so the target checked below has the
        // same shape as on the public service.
        pointAt(provider, m_fake.base(prefix));
        const ProviderHTTP http(provider);
        // A type without a body is dropped: the request is a plain GET.
        const auto outcome =
            TaskRunner::run(http.request(QStringLiteral("models?pageSize=5"), key,
                                         QStringLiteral("application/json"), std::nullopt, {}));
        QCOMPARE(TaskRunner::describe(outcome), "ok");
        // QCOMPARE leaves the test on a mismatch, so first() is not reached with an empty list.
        QCOMPARE(m_fake.requests().size(), 1);
        const RecordedRequest& request = m_fake.requests().first();
        QCOMPARE(request.method, "GET");
        // For groq this is `/openai/v1/models?pageSize=5`: the path of the base is kept and the
        // question mark still starts a query instead of being escaped.
        QCOMPARE(request.target, "/" + prefix.toUtf8() + "models?pageSize=5");
        QCOMPARE(request.header(header), value);
        QVERIFY(!request.hasHeader(absent));
        QVERIFY(!request.hasHeader("Content-Type"));
        QVERIFY(request.body.isEmpty());
    }

    void postSendsBodyAndType_data() {
        QTest::addColumn<std::optional<QString>>("type");
        QTest::newRow("with type") << std::optional<QString>(QStringLiteral("audio/mp4"));
        // Checks that no default type is filled in when the caller gives none.
        QTest::newRow("without type") << std::optional<QString>();
    }
    void postSendsBodyAndType() {
        QFETCH(std::optional<QString>, type);
        const ProviderHTTP http = fakeOpenAI();
        // The length is explicit because the text holds a zero byte, where a constructor without a
        // length would stop after `binary`. The 16 covers the 15 bytes written here and the
        // closing zero of the literal. The byte 0xff is not valid UTF-8, so a detour through text
        // would change the body and show up below.
        const QByteArray body("binary\0\r\n\xff data", 16);
        const auto outcome = TaskRunner::run(
            http.request(QStringLiteral("audio/transcriptions"), key, type, body, {}));
        QCOMPARE(TaskRunner::describe(outcome), "ok");
        const RecordedRequest& request = m_fake.requests().first();
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.target, "/v1/audio/transcriptions");
        // Compares presence both ways: the header must be there with a type and missing without
        // one.
        QCOMPARE(request.hasHeader("Content-Type"), type.has_value());
        if (type)
            QCOMPARE(request.header("Content-Type"), type->toUtf8());
        QCOMPARE(request.body, body);
    }

    // With a 2xx status the body decides, and a complete JSON object is needed for `ok`. With the
    // other statuses here the number decides, except that a 400 is also searched for the mark of
    // an invalid key.
    void answers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // The telling word sits deep inside a list of details, while the outer status is the same
        // general one that other bad requests could carry.
        const QByteArray geminiInvalid =
            R"({"error":{"code":400,"status":"INVALID_ARGUMENT","details":[{"reason":"API_KEY_INVALID"}]}})";
        QTest::newRow("200 object") << 200 << QByteArray(R"({"a":1})") << "ok";
        QTest::newRow("200 empty object") << 200 << QByteArray("{}") << "ok";
        QTest::newRow("201 object") << 201 << QByteArray(R"({"a":1})") << "ok";
        QTest::newRow("200 array") << 200 << QByteArray("[]") << "malformed";
        QTest::newRow("200 empty") << 200 << QByteArray() << "malformed";
        QTest::newRow("200 text") << 200 << QByteArray("hello") << "malformed";
        // A bare string is valid JSON but not an object, so it is refused like the array above.
        QTest::newRow("200 fragment") << 200 << QByteArray(R"("text")") << "malformed";
        QTest::newRow("200 trailing garbage") << 200 << QByteArray("{} x") << "malformed";
        // A success without content still lacks the object that callers expect.
        QTest::newRow("204") << 204 << QByteArray() << "malformed";
        QTest::newRow("400 invalid key") << 400 << geminiInvalid << "unauthorized";
        QTest::newRow("400 other") << 400 << QByteArray(R"({"error":"bad request"})") << "service";
        // The search for the mark is case-sensitive, so this stays an ordinary bad request.
        QTest::newRow("400 lower case") << 400 << QByteArray("api_key_invalid") << "service";
        // The mark must be found even where the body is neither JSON nor valid UTF-8. The space
        // after `\xfe` also ends the escape; without it the A would be read as a further hex
        // digit.
        QTest::newRow("400 broken UTF-8")
            << 400 << QByteArray("\xff\xfe API_KEY_INVALID") << "unauthorized";
        QTest::newRow("401") << 401 << QByteArray("{}") << "unauthorized";
        // Payment required shares its outcome with 429 below.
        QTest::newRow("402") << 402 << QByteArray("{}") << "rateLimit";
        QTest::newRow("403") << 403 << QByteArray("{}") << "forbidden";
        QTest::newRow("404") << 404 << QByteArray("{}") << "modelUnavailable";
        QTest::newRow("405") << 405 << QByteArray("{}") << "service";
        // A 407 speaks of a proxy's credentials, so it must not be reported as a rejected provider
        // key.
        QTest::newRow("407") << 407 << QByteArray("{}") << "service";
        QTest::newRow("409") << 409 << QByteArray("{}") << "service";
        QTest::newRow("413") << 413 << QByteArray("{}") << "tooLarge";
        QTest::newRow("418") << 418 << QByteArray("{}") << "service";
        QTest::newRow("422") << 422 << QByteArray("{}") << "service";
        QTest::newRow("429") << 429 << QByteArray("{}") << "rateLimit";
        QTest::newRow("500") << 500 << QByteArray("{}") << "service";
        QTest::newRow("502") << 502 << QByteArray("{}") << "service";
        QTest::newRow("503") << 503 << QByteArray("{}") << "service";
        QTest::newRow("504") << 504 << QByteArray("{}") << "service";
        // The body would pass as a good answer, but the status is not 2xx and goes first.
        QTest::newRow("300") << 300 << QByteArray("{}") << "service";
        QTest::newRow("304") << 304 << QByteArray() << "service";
    }
    void answers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        m_fake.enqueue(FakeAnswer::json(body, status));
        const auto outcome = get(fakeOpenAI(), QStringLiteral("models"));
        QCOMPARE(TaskRunner::describe(outcome), expected);
        // The value is read just for `ok`, where an object exists. The comparison works because
        // the `ok` rows are written in compact form; a new row with spaces would fail here
        // although its object was read correctly.
        if (expected == QLatin1String("ok"))
            QCOMPARE(QJsonDocument(*outcome.value).toJson(QJsonDocument::Compact), body);
    }

    void redirectIsNotFollowed_data() {
        QTest::addColumn<int>("status");
        for (const int status : {301, 302, 303, 307, 308})
            QTest::addRow("%d", status) << status;
    }
    void redirectIsNotFollowed() {
        QFETCH(int, status);
        // The new location is on the same fake server, so a redirect that was followed would show
        // up as a second request.
        m_fake.enqueue(FakeAnswer::json("{}", status)
                           .with("Location", m_fake.base(QStringLiteral("elsewhere")).toUtf8()));
        QCOMPARE(TaskRunner::describe(get(fakeOpenAI(), QStringLiteral("models"))), "service");
        // Keeps the event loop running for a moment, so that a stray second request has time to
        // arrive before the count.
        QTest::qWait(50);
        QCOMPARE(m_fake.requests().size(), 1);
    }

    // A challenge invites the client to send the request again with credentials. The outcome must
    // come from the first answer, with one request on the wire.
    void authenticationChallengeIsNotAnswered_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("expected");
        QTest::newRow("401") << 401 << QByteArray("WWW-Authenticate") << "unauthorized";
        QTest::newRow("407") << 407 << QByteArray("Proxy-Authenticate") << "service";
    }
    void authenticationChallengeIsNotAnswered() {
        QFETCH(int, status);
        QFETCH(QByteArray, header);
        QFETCH(QString, expected);
        m_fake.enqueue(FakeAnswer::json("{}", status).with(header, "Basic realm=\"api\""));
        QCOMPARE(TaskRunner::describe(get(fakeOpenAI(), QStringLiteral("models"))), expected);
        QTest::qWait(50);
        QCOMPARE(m_fake.requests().size(), 1);
    }

    void cookiesAreNeitherKeptNorSent() {
        // Both requests use this one object. With a new one for the second request, a cookie kept
        // by the first would not be noticed.
        const ProviderHTTP http = fakeOpenAI();
        // `Path=/` makes the cookie match the second request too, so a client that keeps cookies
        // would send it back.
        m_fake.enqueue(FakeAnswer::json("{}").with("Set-Cookie", "session=abc123; Path=/"));
        QCOMPARE(TaskRunner::describe(get(http, QStringLiteral("models"))), "ok");
        QCOMPARE(TaskRunner::describe(get(http, QStringLiteral("models"))), "ok");
        QCOMPARE(m_fake.requests().size(), 2);
        QVERIFY(!m_fake.requests()[1].hasHeader("Cookie"));
    }

    void answersAreNotServedFromCache() {
        const ProviderHTTP http = fakeOpenAI();
        // These headers allow the answer to be reused for an hour, and the ETag lets a cache ask
        // whether it is still current. Reuse would give 1 again below; asking would send
        // `If-None-Match`.
        m_fake.enqueue(FakeAnswer::json(R"({"n":1})")
                           .with("Cache-Control", "public, max-age=3600")
                           .with("ETag", "\"v1\"")
                           .with("Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"));
        m_fake.enqueue(FakeAnswer::json(R"({"n":2})"));
        QCOMPARE(get(http, QStringLiteral("models")).value->value("n").toInt(), 1);
        QCOMPARE(get(http, QStringLiteral("models")).value->value("n").toInt(), 2);
        QCOMPARE(m_fake.requests().size(), 2);
        QVERIFY(!m_fake.requests()[1].hasHeader("If-None-Match"));
    }

    void cancelEndsHangingRequestAtOnce() {
        StallingServer server(StallingServer::silent);
        pointAt(AIProvider::openai, server.base(QStringLiteral("v1/")));
        const ProviderHTTP http(AIProvider::openai);
        // This token and the one handed to the request share their state, so cancelling it here
        // reaches the running request.
        CancelToken cancel;
        auto running = TaskRunner::start(
            http.request(QStringLiteral("models"), key, std::nullopt, std::nullopt, cancel));
        // The request must have arrived first. Otherwise the cancel could come before anything was
        // sent, which is the case of the next test.
        QVERIFY(server.waitForRequest());
        QVERIFY(!running.finished());

        QElapsedTimer clock;
        clock.start();
        cancel.cancel();
        QVERIFY(running.wait(2000));
        QVERIFY2(clock.elapsed() < 2000, "a cancel must not wait for a time-out");
        // The outcome has to name the cancel and not the broken connection it leaves behind.
        QCOMPARE(TaskRunner::describe(running.outcome()), "cancelled");
        // The connection is dropped, not left to run on.
        QVERIFY(server.waitForDisconnect());
    }

    void cancelledBeforehandSendsNothing() {
        CancelToken cancel;
        // Cancelled before the request is even made, so the outcome must come without any contact
        // with the server.
        cancel.cancel();
        QCOMPARE(TaskRunner::describe(get(fakeOpenAI(), QStringLiteral("models"), cancel)),
                 "cancelled");
        QTest::qWait(50);
        QVERIFY(m_fake.requests().isEmpty());
    }

    // Each row makes one limit short and leaves the other at 10 seconds: 300 ms without data for
    // the silent server, 500 ms in total for the one that keeps sending.
    void timeOutsAreNetworkFailures_data() {
        QTest::addColumn<StallingServer::Mode>("mode");
        QTest::addColumn<int>("transferMs");
        QTest::addColumn<int>("wholeMs");
        QTest::newRow("no data moves") << StallingServer::silent << 300 << 10000;
        QTest::newRow("body never ends") << StallingServer::trickle << 10000 << 500;
    }
    void timeOutsAreNetworkFailures() {
        QFETCH(StallingServer::Mode, mode);
        QFETCH(int, transferMs);
        QFETCH(int, wholeMs);
        StallingServer server(mode, 50ms);
        pointAt(AIProvider::openai, server.base(QStringLiteral("v1/")));
        // The first value limits the time without any transfer, the second the whole request.
        const ProviderHTTP http(AIProvider::openai, {std::chrono::milliseconds(transferMs),
                                                     std::chrono::milliseconds(wholeMs)});
        QCOMPARE(TaskRunner::describe(get(http, QStringLiteral("models"))), "network");
    }

    // Far beyond any transcript, and still read whole; far beyond the limit, and refused.
    void answerSizeIsLimited_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("expected");
        QTest::newRow("3 MB answer") << 200 << 3000000 << "ok";
        QTest::newRow("5 MB answer") << 200 << 5000000 << "malformed";
        // The limit holds for error bodies too. Read whole, this one would count as an invalid key
        // and give `unauthorized`.
        QTest::newRow("5 MB error") << 400 << 5000000 << "malformed";
    }
    void answerSizeIsLimited() {
        QFETCH(int, status);
        QFETCH(int, size);
        QByteArray body = "{\"error\":\"API_KEY_INVALID\",\"text\":\"";
        // Fills up to exactly `size` bytes: the opening has 35 and the closing 2, so for 3000000
        // there are 2999963 letters between them.
        body += QByteArray(size - body.size() - 2, 'a') + "\"}";
        m_fake.enqueue(FakeAnswer::json(body, status));
        // QTEST fetches the `expected` column itself, so it needs no QFETCH.
        QTEST(TaskRunner::describe(get(fakeOpenAI(), QStringLiteral("models"))), "expected");
    }

    void endlessAnswerIsCutOff() {
        StallingServer server(StallingServer::flood);
        pointAt(AIProvider::openai, server.base(QStringLiteral("v1/")));
        // Without the size limit, the request would run until this time-out and end as
        // `network`, with everything sent until then in memory.
        const ProviderHTTP http(AIProvider::openai, {.transfer = 60s, .whole = 15s});
        QCOMPARE(TaskRunner::describe(get(http, QStringLiteral("models"))), "malformed");
        // The outcome alone would not show that the transfer has stopped; the server must see the
        // connection go.
        QVERIFY(server.waitForDisconnect());
    }

    void unreachableServiceIsNetworkFailure() {
        QTcpServer closed;
        // Port 0 lets the system choose a free port. Once the server is closed nothing listens
        // there, and a connection is refused.
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        // Must be read before close(), after which the server reports port 0.
        const quint16 port = closed.serverPort();
        closed.close();
        pointAt(AIProvider::openai, QStringLiteral("http://127.0.0.1:%1/v1/").arg(port));
        QCOMPARE(
            TaskRunner::describe(get(ProviderHTTP(AIProvider::openai), QStringLiteral("models"))),
            "network");
    }

    // The key may go to a remote host over https, but over plain http just to the local machine.
    // Everything else must give no address at all.
    void addressesThatMayCarryKey_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https host") << "https://api.openai.com/v1/"
                                    << "models" << true;
        QTest::newRow("https with query")
            << "https://api.deepgram.com/v1/"
            << "listen?model=nova-3&smart_format=true&language=cs" << true;
        // The colon comes after a slash, so it belongs to the path and does not turn `models` into
        // a scheme.
        QTest::newRow("https model path") << "https://generativelanguage.googleapis.com/v1beta/"
                                          << "models/gemini-2.5-flash:generateContent" << true;
        QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:8080/v1/"
                                        << "models" << true;
        QTest::newRow("http 127.x") << "http://127.4.5.6:8080/v1/"
                                    << "models" << true;
        QTest::newRow("http ::1") << "http://[::1]:8080/v1/"
                                  << "models" << true;
        QTest::newRow("http localhost") << "http://localhost:8080/v1/"
                                        << "models" << true;
        QTest::newRow("http remote host") << "http://api.openai.com/v1/"
                                          << "models" << false;
        // A private network is still a network: the key would leave the machine unencrypted.
        QTest::newRow("http private address") << "http://10.0.0.5/v1/"
                                              << "models" << false;
        QTest::newRow("http any address") << "http://0.0.0.0/v1/"
                                          << "models" << false;
        // The host must be judged as a whole. This one begins like a loopback address but is a
        // name that can lead anywhere.
        QTest::newRow("http loopback lookalike") << "http://127.0.0.1.example.com/"
                                                 << "models" << false;
        QTest::newRow("other scheme") << "ftp://127.0.0.1/v1/"
                                      << "models" << false;
        QTest::newRow("no host") << "https:///v1/"
                                 << "models" << false;
        // Without a scheme the text is just a relative path, so no host is known.
        QTest::newRow("not an address") << "api.openai.com/v1/"
                                        << "models" << false;
        // Parsing must be strict; a tolerant parser would turn the space into `%20` and accept it.
        QTest::newRow("space in path") << "https://api.openai.com/v1/"
                                       << "my models" << false;
        // Ports end at 65535.
        QTest::newRow("bad port") << "https://api.openai.com:99999/v1/"
                                  << "models" << false;
    }
    void addressesThatMayCarryKey() {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        const std::optional<QUrl> url = ProviderHTTP::address(base, path);
        QCOMPARE(url.has_value(), accepted);
        // An accepted address is the plain joining of base and path, with nothing escaped, dropped
        // or reordered.
        if (accepted)
            QCOMPARE(url->toString(), base + path);
    }

    void refusedAddressSendsNothing_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        // Apart from the space this is the fake server's real address, so a request sent in spite
        // of it could be seen there.
        QTest::newRow("invalid address") << m_fake.base(QStringLiteral("v 1/")) << "network";
        QTest::newRow("no host") << QStringLiteral("http:///v1/") << "network";
    }
    void refusedAddressSendsNothing() {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        pointAt(AIProvider::openai, base);
        QCOMPARE(
            TaskRunner::describe(get(ProviderHTTP(AIProvider::openai), QStringLiteral("models"))),
            expected);
        QTest::qWait(50);
        QVERIFY(m_fake.requests().isEmpty());
    }

    void keyThatWouldBreakHeaderIsNotSent() {
        const ProviderHTTP http = fakeOpenAI();
        // A line break ends a header, so the rest of this key would become a header of its own.
        // Such a key is reported like one the service has rejected.
        const auto outcome = TaskRunner::run(http.request(QStringLiteral("models"),
                                                          QStringLiteral("sk-1\r\nX-Injected: yes"),
                                                          std::nullopt, std::nullopt, {}));
        QCOMPARE(TaskRunner::describe(outcome), "unauthorized");
        QTest::qWait(50);
        QVERIFY(m_fake.requests().isEmpty());
    }

    // One object must serve overlapping requests. Both are started before either is waited for.
    void concurrentRequestsOnOneSession() {
        const ProviderHTTP http = fakeOpenAI();
        auto first = TaskRunner::start(
            http.request(QStringLiteral("models"), key, std::nullopt, std::nullopt, {}));
        auto second = TaskRunner::start(
            http.request(QStringLiteral("models"), key, std::nullopt, std::nullopt, {}));
        QVERIFY(first.wait());
        QVERIFY(second.wait());
        QCOMPARE(TaskRunner::describe(first.outcome()), "ok");
        QCOMPARE(TaskRunner::describe(second.outcome()), "ok");
        QCOMPARE(m_fake.requests().size(), 2);
    }
};

// Makes a main() with a QCoreApplication: an event loop for the network, but no display needed.
// The class is declared in a .cpp file, so its generated moc code has to be included below it.
QTEST_GUILESS_MAIN(ProviderHTTPTest)
#include "tst_providerhttp.moc"
