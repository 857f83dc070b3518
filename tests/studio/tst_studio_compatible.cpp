// Dictation with a compatible server of the user's own: the real clients, the fake provider on
// loopback standing in for the server, the real keyring.
#include "FakeProvider.h"
#include "Harness.h"
#include "OpenAI.h"
#include "TestAudio.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class CompatibleStudioTest : public QObject {
    Q_OBJECT

    FakeProvider m_fake;
    // Lives as long as the test object, so the sample file made once in initTestCase() is there
    // for each test.
    QTemporaryDir m_temp;
    QString m_sample;

    // A controller with the real clients and the server at the fake's address, picked for
    // speech and editing, with the given model names.
    void useServer(Harness& h, const QString& speechModel = QStringLiteral("whisper-1"),
                   const QString& textModel = QStringLiteral("llama3.2")) {
        // make() applies this after its defaults, so it replaces the scripted api and empties the
        // client factory. The other doubles stay in place, which keeps h.recorder valid below.
        h.make([](StudioSetup& setup) {
            setup.api = std::make_shared<OpenAI>();
            setup.clients = {};
        });
        h.recorder->sample = m_sample;
        h->setCustomServer(m_fake.base(QStringLiteral("v1/")));
        // No selectEditor() call is needed: after these steps the editor is the custom server too,
        // with enhancement off, as the first test checks.
        h->selectSpeech(AIProvider::custom);
        h.change([&](Preferences& p) {
            p.customSpeechModel = speechModel;
            p.customTextModel = textModel;
        });
    }

    // Reads the keyring through a store of its own, not through the Studio, so it shows what was
    // really written. No value means that no key is stored.
    static std::optional<QString> stored(Harness& h) {
        return KeychainStore(KeychainManager(h.service)).read(AIProvider::custom);
    }

    // Verifies the server; it has no model list.
    static void verifyWithout(Harness& h, FakeProvider& fake, const QString& key) {
        // The answer is queued before verify() sends its request. A 404 for the model list still
        // counts as connected, since a compatible server need not offer one.
        fake.enqueue(FakeAnswer::json(R"({"detail":"Not Found"})", 404));
        h->verify(key, AIProvider::custom, true);
        // On failure this macro returns from the helper only; the calling test goes on to its next
        // line.
        QTRY_VERIFY(h->connected());
    }

private slots:
    // The custom provider is left out because its address comes from the settings. If the check at
    // the end fails, Qt Test runs none of the tests.
    void initTestCase() {
        // Any request meant for a public service would fail at once.
        for (const AIProvider provider : AIProvider::allCases())
            if (provider != AIProvider::custom)
                qputenv(ProviderHTTP::environmentVariable(provider), "http://127.0.0.1:9/");
        m_sample = TestAudio::tone(m_temp.filePath("tone.m4a"), 1.0);
        QVERIFY(!m_sample.isEmpty());
    }

    // The tests share one fake and count its requests from zero, so what an earlier test left must
    // be gone.
    void init() { m_fake.clear(); }

    void choosingTheServerKeepsTheOtherModels() {
        Harness h;
        useServer(h);
        const Preferences& prefs = h->prefs();
        QCOMPARE(prefs.speechProvider, AIProvider(AIProvider::custom));
        QCOMPARE(prefs.editingProvider, AIProvider(AIProvider::custom));
        QCOMPARE(prefs.enhancement, false);
        // The stored models keep their values for the hosted providers, while the InUse functions
        // return the custom names as long as the custom provider is selected.
        QCOMPARE(prefs.speechModel, "gpt-transcribe");
        QCOMPARE(prefs.textModel, "gpt-4.1-mini");
        QCOMPARE(prefs.speechModelInUse(), "whisper-1");
        QCOMPARE(prefs.textModelInUse(), "llama3.2");

        // Changing the speech provider sets a model for it and leaves the editor alone. Moving the
        // editor away and back then yields llama3.2 again, so the typed name survives the round
        // trip.
        h->selectSpeech(AIProvider::groq);
        QCOMPARE(h->prefs().speechModel, "whisper-large-v3-turbo");
        QCOMPARE(h->prefs().editingProvider, AIProvider(AIProvider::custom));
        h->selectEditor(AIProvider::openai);
        h->selectEditor(AIProvider::custom);
        QCOMPARE(h->prefs().editingProvider, AIProvider(AIProvider::custom));
        QCOMPARE(h->prefs().textModelInUse(), "llama3.2");
    }

    void keylessDictationEndToEnd() {
        Harness h;
        useServer(h);
        // Choosing the server left enhancement off; without this there would be no editing request
        // and the second answer would stay unused.
        h.change([](Preferences& p) { p.enhancement = true; });
        verifyWithout(h, m_fake, QString());
        QCOMPARE(h->message(), "Compatible server · Server answered.");
        QCOMPARE(stored(h), std::nullopt);

        // Answers are used in the order they are queued: first the transcript, then the edit. "
        // ahoj svete " is trimmed to "ahoj svete", which goes to the editor and into the history,
        // while "Ahoj, světe." is what gets delivered.
        m_fake.enqueue(FakeAnswer::json(R"({"text":" ahoj svete "})"));
        m_fake.enqueue(FakeAnswer::json(
            R"({"choices":[{"message":{"role":"assistant","content":"Ahoj, světe."}}]})"));
        h.record();
        h->finish();
        QTRY_COMPARE(h->phase(), Phase::idle);

        const QList<RecordedRequest> requests = m_fake.requests();
        // The first request is the model list asked for by verifyWithout(); the dictation itself
        // makes the other two.
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0].target, "/v1/models");
        QCOMPARE(requests[1].target, "/v1/audio/transcriptions");
        // The line breaks on both sides pin the whole form field, so a longer name that merely
        // starts with whisper-1 would not match.
        QVERIFY(requests[1].body.contains("name=\"model\"\r\n\r\nwhisper-1\r\n"));
        QCOMPARE(requests[2].target, "/v1/chat/completions");
        const QJsonObject chat = QJsonDocument::fromJson(requests[2].body).object();
        QCOMPARE(chat.value("model").toString(), "llama3.2");
        QCOMPARE(chat.value("messages").toArray().at(1).toObject().value("content").toString(),
                 "ahoj svete");
        for (const RecordedRequest& request : requests)
            QVERIFY2(!request.hasHeader("Authorization"), request.target.constData());

        QCOMPARE(h.target->delivered, QStringList{"Ahoj, světe."});
        QCOMPARE(h->entries().value(0).original, "ahoj svete");
    }

    void keyedServerKeepsItsKey() {
        Harness h;
        useServer(h);
        m_fake.enqueue(FakeAnswer::json(R"({"data":[{"id":"whisper-1"}]})"));
        // The blank and the line break around the key are stripped before it is stored or sent. A
        // key over plain HTTP is accepted here because the fake runs on this computer; compare the
        // refused row further down.
        h->verify(" local-secret\n", AIProvider::custom, true);
        QTRY_VERIFY(h->connected());
        QCOMPARE(h->message(), "Compatible server · Key verified.");
        QCOMPARE(h->catalogs().value(AIProvider::custom), QSet<QString>{"whisper-1"});
        QCOMPARE(stored(h), "local-secret");

        // Enhancement is off, so one answer is enough and the transcript is delivered as it came.
        m_fake.enqueue(FakeAnswer::json(R"({"text":"hi"})"));
        h.record();
        h->finish();
        QTRY_COMPARE(h->phase(), Phase::idle);
        QCOMPARE(m_fake.requests().last().header("Authorization"), "Bearer local-secret");
        QCOMPARE(h.target->delivered, QStringList{"hi"});
    }

    // The server's own words never reach the user, only the kind of failure.
    void wrongModelNameIsReported() {
        Harness h;
        useServer(h, QStringLiteral("whisper-9"));
        // Verification passes without a model list, so the wrong name only shows when the
        // transcription gets its 404. The audio is then kept for a retry.
        verifyWithout(h, m_fake, QString());
        m_fake.enqueue(
            FakeAnswer::json(R"({"error":{"message":"model whisper-9 not found"}})", 404));
        h.record();
        h->finish();
        QTRY_COMPARE(h->phase(), Phase::idle);
        QCOMPARE(h->message(),
                 "The selected model is unavailable. Retry the recording in Dictation.");
        QVERIFY(h->pendingAudio());
    }

    void aModelNameMustBeTyped() {
        Harness h;
        useServer(h, QString());
        verifyWithout(h, m_fake, QString());
        // The server is connected, but with an empty speech model the recording does not start.
        // The single request counted below is the one from verification.
        h.record();
        QCOMPARE(h->phase(), Phase::idle);
        QCOMPARE(h->message(), "Verify the key and choose an available model in AI providers.");
        QCOMPARE(m_fake.requests().size(), 1);
    }

    // Refused before anything is sent or stored, with a message that says why.
    void addressesThatAreRefused_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("none") << ""
                              << ""
                              << "en"
                              << "Compatible server · Enter the server address.";
        QTest::newRow("other scheme")
            << "ftp://127.0.0.1/v1/"
            << ""
            << "en"
            << "Compatible server · The server address must start with http:// or https:// and "
               "name a host.";
        // The host is not this computer and the scheme is not encrypted, so the key must not be
        // sent.
        QTest::newRow("key over plain HTTP")
            << "http://192.0.2.10:8080/v1/"
            << "secret"
            << "en"
            << "Compatible server · A key is sent only over HTTPS or to this computer. Use an "
               "https:// address or remove the key.";
        // The same refusal as in the first row, to show that the message follows the language
        // setting.
        QTest::newRow("in Czech") << ""
                                  << ""
                                  << "cs"
                                  << "Kompatibilní server · Zadejte adresu serveru.";
    }
    void addressesThatAreRefused() {
        QFETCH(QString, address);
        QFETCH(QString, key);
        QFETCH(QString, language);
        QFETCH(QString, message);
        Harness h;
        useServer(h);
        h.change([&](Preferences& p) { p.language = language; });
        h->setCustomServer(address);
        // The message is compared straight after this call, with no wait, because a refusal needs
        // no answer from a server. An empty checkingProviders() shows that no check was left under
        // way.
        h->verify(key, AIProvider::custom, true);
        QCOMPARE(h->message(), message);
        QVERIFY(h->checkingProviders().isEmpty());
        QCOMPARE(stored(h), std::nullopt);
        QCOMPARE(m_fake.requests().size(), 0);
    }

    void anotherAddressIsAnotherServer() {
        Harness h;
        useServer(h);
        verifyWithout(h, m_fake, QString());
        h->setCustomServer(m_fake.base(QStringLiteral("v1/"))); // the same: nothing changes
        QVERIFY(h->connected());
        // A different address drops the connection, as the earlier check says nothing about the
        // new server. Blanks around the address are trimmed, and an empty address is stored as no
        // value.
        h->setCustomServer(QStringLiteral(" http://127.0.0.1:9/v1/ "));
        QVERIFY(!h->connected());
        QCOMPARE(h->prefs().customURL, "http://127.0.0.1:9/v1/");
        h->setCustomServer(QString());
        QCOMPARE(h->prefs().customURL, std::nullopt);
    }

    void startUpAsksAKeylessServer() {
        Harness h;
        useServer(h);
        // An empty model list is enough to be connected. Nothing here calls verify(): the one
        // request comes from startServices(), without a key.
        m_fake.enqueue(FakeAnswer::json(R"({"data":[]})"));
        h->startServices();
        QTRY_VERIFY(h->connected());
        QCOMPARE(m_fake.requests().size(), 1);
        QVERIFY(!m_fake.requests().first().hasHeader("Authorization"));
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(CompatibleStudioTest)
#include "tst_studio_compatible.moc"
