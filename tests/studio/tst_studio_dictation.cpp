// Whole dictations through the real provider clients against a fake provider service on
// loopback: shortcut press, recording, release, transcription, editing, delivery, history entry
// and message; each provider's client as the controller makes it; failures and cancellation
// over HTTP.
#include "Harness.h"

#include "FakeProvider.h"
#include "Json.h"
#include "OpenAI.h"
#include "ProviderHTTP.h"
#include "StallingServer.h"
#include "TestAudio.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {
// Gives the providers separate paths on the one fake service, so a request's target shows which
// client sent it: an OpenAI edit arrives at /openai/v1/responses. Groq leaves the switch and takes
// the return at the end.
QString prefix(AIProvider provider) {
    switch (provider) {
    case AIProvider::openai:
        return QStringLiteral("openai/v1/");
    case AIProvider::gemini:
        return QStringLiteral("gemini/v1beta/");
    case AIProvider::deepgram:
        return QStringLiteral("deepgram/v1/");
    case AIProvider::groq:
    case AIProvider::custom: // its address is the settings', never asked here
        break;
    }
    return QStringLiteral("groq/openai/v1/");
}

// Goes past the Studio to the keyring of this run; no value means that no key is stored.
std::optional<QString> stored(Harness& h, AIProvider provider) {
    return KeychainStore(KeychainManager(h.service)).read(provider);
}
} // namespace

class DictationTest : public QObject {
    Q_OBJECT

    FakeProvider m_fake;
    QTemporaryDir m_temp;
    QString m_sample;

    // A controller whose clients are the real ones, talking to the fake service.
    void realClients(Harness& h) {
        // Undoes two defaults of Harness::make(): the scripted api object and the factory that
        // hands out scripted clients.
        h.make([](StudioSetup& setup) {
            setup.api = std::make_shared<OpenAI>();
            setup.clients = {};
        });
        h.recorder->sample = m_sample;
    }

private slots:
    void initTestCase() {
        // Points the clients at the fake before any of them is made. The custom provider gets the
        // Groq path as well, which no test here relies on.
        for (const AIProvider provider : AIProvider::allCases())
            qputenv(ProviderHTTP::environmentVariable(provider),
                    m_fake.base(prefix(provider)).toUtf8());
        m_sample = TestAudio::tone(m_temp.filePath("tone.m4a"), 1.0);
        QVERIFY(!m_sample.isEmpty());
    }

    // The tests pick requests by index or count them, so each must start with none recorded.
    void init() { m_fake.clear(); }

    void fullDictation() {
        Harness h;
        realClients(h);
        h->startServices();
        m_fake.enqueue(FakeAnswer::json(
            R"({"data":[{"id":"gpt-transcribe"},{"id":"gpt-4.1-mini"},{"id":"whisper-1"}]})"));
        // The key is stored and sent without the surrounding blank and line break.
        h->verify(" sk-live\n", AIProvider::openai, true);
        QTRY_VERIFY(h->connected());
        QCOMPARE(h->message(), "OpenAI · Key verified.");
        QCOMPARE(stored(h, AIProvider::openai), "sk-live");

        // Both answers are queued before the shortcut is released, since the release starts the
        // processing. The second one begins with a reasoning item that carries no text, so the
        // client has to find the message item behind it.
        m_fake.enqueue(FakeAnswer::json(R"({"text":" hello world \n"})"));
        m_fake.enqueue(FakeAnswer::json(
            R"({"status":"completed","output":[{"type":"reasoning"},{"type":"message",)"
            R"("content":[{"type":"output_text","text":"Hello, world."}]}]})"));
        QVERIFY(h.keys->press(true));
        QCOMPARE(h->phase(), Phase::recording);
        // The recorder and the clock are set by hand to the same 1.2 seconds, as Harness::record()
        // would do; the value returns as the elapsed time and as the duration of the history
        // entry.
        h.recorder->time = 1.2;
        h.clock->advance(1.2);
        QCOMPARE(h->elapsed(), 1.2);
        h.keys->press(false);
        // Checked before the event loop runs again, so the answers cannot have been handled yet.
        // The next line runs the loop until the dictation is done.
        QCOMPARE(h->phase(), Phase::transcribing);
        QTRY_COMPARE(h->phase(), Phase::idle);

        const QList<RecordedRequest> requests = m_fake.requests();
        // The key check, the transcription and the edit; startServices() sent nothing.
        QCOMPARE(requests.size(), 3);
        const RecordedRequest& transcription = requests[1];
        QCOMPARE(transcription.method, "POST");
        QCOMPARE(transcription.target, "/openai/v1/audio/transcriptions");
        QCOMPARE(transcription.header("Authorization"), "Bearer sk-live");
        QFile sample(m_sample);
        QVERIFY(sample.open(QIODevice::ReadOnly));
        // The recorded file must be uploaded byte for byte, not converted on the way.
        QVERIFY(transcription.body.contains(sample.readAll()));
        QVERIFY(transcription.body.contains("name=\"model\"\r\n\r\ngpt-transcribe\r\n"));
        const RecordedRequest& editing = requests[2];
        QCOMPARE(editing.target, "/openai/v1/responses");
        const QJsonObject edit = QJsonDocument::fromJson(editing.body).object();
        QCOMPARE(edit.value("model").toString(), "gpt-4.1-mini");
        QCOMPARE(edit.value("input").toString(), "hello world");
        // The default of true makes a missing field fail too: the request has to say false itself.
        QCOMPARE(edit.value("store").toBool(true), false);

        QCOMPARE(h.target->delivered, QStringList{"Hello, world."});
        QCOMPARE(h->message(), "Text inserted.");
        QCOMPARE(h->lastText(), "Hello, world.");
        QCOMPARE(h->entries().size(), 1);
        const Entry entry = h->entries().first();
        QCOMPARE(entry.original, "hello world");
        QCOMPARE(entry.output, "Hello, world.");
        QCOMPARE(entry.style, Style::standard);
        QCOMPARE(entry.duration, 1.2);
        // Reads the history back from disk, so it proves that the entry was saved and survives
        // encoding and decoding unchanged.
        QCOMPARE(Json::decode<QList<Entry>>(h.readDataFile("history.json")), h->entries());
        // Once the text is delivered, the recording is no longer kept.
        QVERIFY(h.audioFiles().isEmpty());
    }

    void eachProvidersClient_data() {
        // The models column holds the answer to the key check, whatever its form: Deepgram's row
        // has a token there instead of a model list.
        QTest::addColumn<AIProvider>("provider");
        QTest::addColumn<QByteArray>("models");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("keyHeader");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("text");

        QTest::newRow("Deepgram in Czech")
            << AIProvider(AIProvider::deepgram) << QByteArray(R"({"access_token":"t"})")
            << QByteArray(R"({"results":{"channels":[{"alternatives":[{"transcript":"ahoj"}]}]}})")
            << QByteArray("Authorization: Token sk-key")
            << QByteArray("/deepgram/v1/listen?model=nova-3&smart_format=true&language=cs")
            << "ahoj";
        QTest::newRow("Groq") << AIProvider(AIProvider::groq)
                              << QByteArray(R"({"data":[{"id":"whisper-large-v3-turbo"}]})")
                              << QByteArray(R"({"text":"hi"})")
                              << QByteArray("Authorization: Bearer sk-key")
                              << QByteArray("/groq/openai/v1/audio/transcriptions") << "hi";
        QTest::newRow("Gemini")
            << AIProvider(AIProvider::gemini)
            << QByteArray(R"({"models":[{"name":"models/gemini-3.5-flash",)"
                          R"("supportedGenerationMethods":["generateContent"]}]})")
            << QByteArray(R"({"candidates":[{"finishReason":"STOP",)"
                          R"("content":{"parts":[{"text":"dobrý den"}]}}]})")
            << QByteArray("x-goog-api-key: sk-key")
            << QByteArray("/gemini/v1beta/models/gemini-3.5-flash:generateContent") << "dobrý den";
    }

    void eachProvidersClient() {
        QFETCH(AIProvider, provider);
        QFETCH(QByteArray, models);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, keyHeader);
        Harness h;
        realClients(h);
        // Set for each row, though only the Deepgram row has the language in its expected target.
        h.change([](Preferences& p) { p.deepgramLanguage = "cs"; });
        h->selectSpeech(provider); // switches editing off
        m_fake.enqueue(FakeAnswer::json(models));
        h->verify("sk-key", provider, false);
        QTRY_VERIFY(h->connected());

        // Queued only now, because the key check had to take the first answer. With editing off,
        // one more is enough for the whole dictation.
        m_fake.enqueue(FakeAnswer::json(answer));
        h.record();
        h->finish();
        QTRY_COMPARE(h->phase(), Phase::idle);
        QCOMPARE(m_fake.requests().size(), 2);
        const RecordedRequest& request = m_fake.requests().last();
        QTEST(request.target, "target");
        // Splits "Authorization: Token sk-key" into the header name and " Token sk-key", which is
        // then trimmed. A value with a colon of its own would be cut short.
        const QList<QByteArray> header = keyHeader.split(':');
        QCOMPARE(request.header(header[0]), header[1].trimmed());
        QTEST(h.target->delivered.value(0), "text");
        // Without editing the entry is marked as raw.
        QCOMPARE(h->entries().first().style, Style::raw);
    }

    void rejectedKeyOverHttp() {
        Harness h;
        realClients(h);
        m_fake.enqueue(FakeAnswer::json(R"({"data":[{"id":"gpt-transcribe"}]})"));
        h->verify("sk-old", AIProvider::openai, false);
        QTRY_VERIFY(h->connected());
        // Leaves the transcription as the only request, so the 401 below can only be the answer to
        // it.
        h.change([](Preferences& p) { p.enhancement = false; });

        // A key that passed its check can be refused later. The provider then loses its connected
        // state, and the audio stays on disk for a retry instead of becoming a history entry.
        m_fake.enqueue(FakeAnswer::json(R"({"error":{"message":"Incorrect API key"}})", 401));
        h.record();
        h->finish();
        QTRY_COMPARE(h->phase(), Phase::idle);
        QCOMPARE(h->message(), "The provider rejected the key. Verify or replace it. Retry the "
                               "recording in Dictation.");
        QVERIFY(!h->connected());
        QVERIFY(h->pendingAudio());
        QVERIFY(QFile::exists(h->pendingAudio()->file));
        QVERIFY(h->entries().isEmpty());
    }

    void cancelDuringARequest() {
        Harness h;
        realClients(h);
        // Sets the fields directly instead of calling selectSpeech(), which would choose the turbo
        // model. The name must match the list that the key check returns below.
        h.change([](Preferences& p) {
            p.speechProvider = AIProvider::groq;
            p.speechModel = "whisper-large-v3";
            p.enhancement = false;
        });
        m_fake.enqueue(FakeAnswer::json(R"({"data":[{"id":"whisper-large-v3"}]})"));
        h->verify("sk-groq", AIProvider::groq, false);
        QTRY_VERIFY(h->connected());

        // The client of a dictation is made when it is processed: it meets the silent server.
        StallingServer silent(StallingServer::silent);
        const char* variable = ProviderHTTP::environmentVariable(AIProvider::groq);
        qputenv(variable, silent.base(prefix(AIProvider::groq)).toUtf8());
        h.record();
        h->finish();
        // The result is kept and checked only after the variable is restored. QVERIFY returns at
        // once on failure, and the silent server's address would then stay in place for later
        // tests.
        const bool arrived = silent.waitForRequest();
        qputenv(variable, m_fake.base(prefix(AIProvider::groq)).toUtf8());
        QVERIFY(arrived);
        QCOMPARE(h->phase(), Phase::transcribing);

        // A marker text: if cancel() set a message of its own, the comparison below would fail.
        h->setMessage("before");
        h->cancel();
        QCOMPARE(h->phase(), Phase::idle);
        // The connection must really be closed; ignoring a late answer would not be enough.
        QVERIFY(silent.waitForDisconnect());
        QCOMPARE(h->message(), "before");
        // Unlike a failed request, a cancelled one leaves nothing to retry: no pending audio, no
        // file and no history entry.
        QVERIFY(!h->pendingAudio());
        QVERIFY(h.audioFiles().isEmpty());
        QVERIFY(h->entries().isEmpty());
    }
};

// The tests need an event loop for their HTTP traffic but no GUI, so a QCoreApplication will do.
QTEST_GUILESS_MAIN(DictationTest)
#include "tst_studio_dictation.moc"
