// Provider keys: verification, the keyring, races between verifications, removal, and the
// choice of speech and editing providers.
#include "Harness.h"

#include "Json.h"

#include <QSignalSpy>
#include <QTest>

using Arrange = std::function<void(Harness&)>;
// Lets a function pass through QVariant, which carries row values from addColumn to QFETCH. The
// macro specialises a template, so it stands outside any namespace.
Q_DECLARE_METATYPE(Arrange)
Q_DECLARE_METATYPE(std::optional<AIProvider>)

namespace {
using Reply = ScriptedProvider::Reply;
using Operation = FlakyKeyStore::Operation;

// Opens a KeychainStore of its own on the harness's service name instead of asking h.keyStore, so
// failures set there don't reach this read and a test sees what the keyring really holds.
std::optional<QString> stored(Harness& h, AIProvider provider) {
    return KeychainStore(KeychainManager(h.service)).read(provider);
}
} // namespace

// h-> reaches the Studio under test, h. its scripted surroundings. Tests arrange provider replies
// or keyring failures, call the Studio, then look for the key in credentials() in memory, in
// catalogs() beside it, and in the keyring through stored(). A slot ending in _data feeds the slot
// of the same name, which runs once per row.
class KeysTest : public QObject {
    Q_OBJECT

private slots:
    void typedKeys_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("persist");
        // White space on both sides: the provider call, credentials() and the keyring must get the
        // same trimmed sk-typed.
        QTest::newRow("stored") << " sk-typed\t\n" << true;
        QTest::newRow("not stored") << "sk-typed" << false;
    }

    void typedKeys() {
        QFETCH(QString, typed);
        QFETCH(bool, persist);
        Harness h;
        h.make();
        ScriptedProvider& groq = h.provider(AIProvider::groq);
        // Parks the model request until release(), so the state in between can be examined;
        // otherwise verify() would have finished before the next line.
        groq.hold = true;

        h->verify(typed, AIProvider::groq, persist);
        QCOMPARE(h->checkingProviders(), QSet<AIProvider>{AIProvider::groq});
        QVERIFY(!stored(h, AIProvider::groq)); // never stored before it is verified
        groq.release();

        QCOMPARE(groq.calls.last().key, "sk-typed");
        QVERIFY(h->checkingProviders().isEmpty());
        QCOMPARE(h->credentials().value(AIProvider::groq), "sk-typed");
        QCOMPARE(h->catalogs().value(AIProvider::groq),
                 (QSet<QString>{"whisper-large-v3-turbo", "whisper-large-v3"}));
        QCOMPARE(h->message(), "Groq · Key verified.");
        // With persist off the key works from credentials() alone and the keyring stays empty,
        // hence an empty optional rather than an empty string.
        QCOMPARE(stored(h, AIProvider::groq),
                 persist ? std::optional<QString>("sk-typed") : std::optional<QString>());
    }

    void withoutATypedKey_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Arrange>("arrange");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("verified");

        // Typed as Arrange because a row value must have exactly its column's type, and a bare
        // lambda has a type of its own. The inline ones are wrapped for the same reason.
        const Arrange nothing = [](Harness&) {};
        const Arrange storedKey = [](Harness& h) {
            h.keyStore->save(AIProvider::gemini, "sk-kept");
        };
        QTest::newRow("nothing typed or stored") << "" << nothing << "Enter an API key." << false;
        // A key is stored, yet the message asks for one: white space counts as something typed
        // that trims to nothing, not as the empty field that falls back to the stored key.
        QTest::newRow("only white space typed") << " \n"
                                                << storedKey << "Enter an API key." << false;
        // The refusal is added once the key is in place. Verification must still succeed, which it
        // could not if a stored key were saved back.
        QTest::newRow("the stored key, not written again") << "" << Arrange([](Harness& h) {
            h.keyStore->save(AIProvider::gemini, "sk-kept");
            h.keyStore->failing << std::pair(Operation::save, AIProvider(AIProvider::gemini));
        }) << "Google Gemini · Key verified." << true;
        QTest::newRow("keyring unavailable") << "" << Arrange([](Harness& h) {
            h.keyStore->failing << std::pair(Operation::read, AIProvider(AIProvider::gemini));
        }) << "Keychain is unavailable." << false;
    }

    void withoutATypedKey() {
        QFETCH(QString, typed);
        QFETCH(Arrange, arrange);
        Harness h;
        h.make();
        // No provider named: the speech provider's key.
        h.change([](Preferences& p) { p.speechProvider = AIProvider::gemini; });
        arrange(h);

        h->verify(typed, std::nullopt, true);
        QTEST(h->message(), "message");
        QTEST(h->credentials().contains(AIProvider::gemini), "verified");
        QVERIFY(h->checkingProviders().isEmpty());
        QFETCH(bool, verified);
        // A failing row need not reach the provider, and last() on an empty call list is an error,
        // so the key is checked just where a call must have happened.
        if (verified)
            QCOMPARE(h.provider(AIProvider::gemini).calls.last().key, "sk-kept");
    }

    void czechMessages() {
        Harness h;
        h.make();
        h.change([](Preferences& p) { p.language = "cs"; });
        h->verify("", AIProvider::openai, true);
        QCOMPARE(h->message(), "Zadejte API klíč.");
        h->verify("sk-1", AIProvider::deepgram, true);
        QCOMPARE(h->message(), "Deepgram · Klíč ověřen.");
        h.keyStore->failing << std::pair(Operation::remove, AIProvider(AIProvider::deepgram));
        QVERIFY(!h->removeKey(AIProvider::deepgram));
        QCOMPARE(h->message(), "Klíč nelze odebrat.");
        h.keyStore->failing.clear();
        QVERIFY(h->removeKey(AIProvider::deepgram));
        QCOMPARE(h->message(), "Klíč byl odebrán.");
        h.keyStore->failing << std::pair(Operation::read, AIProvider(AIProvider::openai));
        h->verify("", AIProvider::openai, true);
        QCOMPARE(h->message(), "Klíčenka není dostupná.");
        // The read failure above is still listed. A typed key gets past it to the save, so the
        // message changes to the refused save.
        h.keyStore->failing << std::pair(Operation::save, AIProvider(AIProvider::openai));
        h->verify("sk-1", AIProvider::openai, true);
        QCOMPARE(h->message(), "OpenAI · Klíč nelze uložit.");
    }

    void failedVerifications_data() {
        QTest::addColumn<Arrange>("arrange");
        QTest::addColumn<QString>("message");

        QTest::newRow("rejected key") << Arrange([](Harness& h) {
            h.provider(AIProvider::groq).modelReplies
                << Reply::failing(ConnectionIssue::unauthorized);
        }) << "Groq · The provider rejected the key. Verify or replace it.";
        // The request succeeds, but neither name is a known speech model: whisper-2 is not
        // whisper-large-v3 or its turbo form. A key that offers no usable model counts as failed.
        QTest::newRow("no known model") << Arrange([](Harness& h) {
            h.provider(AIProvider::groq).modelReplies << Reply::offering({"llama-3", "whisper-2"});
        }) << "Groq · The selected model is unavailable.";
        QTest::newRow("network") << Arrange([](Harness& h) {
            h.provider(AIProvider::groq).modelReplies << Reply::failing(ConnectionIssue::network);
        }) << "Groq · Could not reach the provider. Check your network.";
        // No reply is queued, so the provider accepts the key and the failure comes afterwards.
        // With persist on, a key that cannot be stored is not used for the session either.
        QTest::newRow("keyring refuses to store") << Arrange([](Harness& h) {
            h.keyStore->failing << std::pair(Operation::save, AIProvider(AIProvider::groq));
        }) << "Groq · Could not save key.";
        QTest::newRow("keyring left with part of the key") << Arrange([](Harness& h) {
            h.keyStore->failing << std::pair(Operation::save, AIProvider(AIProvider::groq));
            h.keyStore->failureStatus = KeychainManager::PartlySaved;
        }) << "Groq · The key was only partly saved. Save it again or remove it.";
    }

    void failedVerifications() {
        QFETCH(Arrange, arrange);
        Harness h;
        h.make();
        arrange(h);
        h->verify("sk-new", AIProvider::groq, true);
        QTEST(h->message(), "message");
        QVERIFY(!h->credentials().contains(AIProvider::groq));
        QVERIFY(!h->catalogs().contains(AIProvider::groq));
        QVERIFY(h->checkingProviders().isEmpty());
        QVERIFY(!stored(h, AIProvider::groq));
    }

    void aNewVerificationReplacesTheRunningOne() {
        Harness h;
        h.make();
        ScriptedProvider& openai = h.provider(AIProvider::openai);
        openai.hold = true;
        QSignalSpy checking(h.studio.get(), &Studio::checkingProvidersChanged);

        h->verify("sk-first", AIProvider::openai, true);
        h->verify("sk-second", AIProvider::openai, true);
        // The second verify cancels the first request, so one call is cancelled and one waits
        // instead of two racing to set the key.
        QCOMPARE(openai.cancelled, 1);
        QCOMPARE(openai.held(), 1);
        QCOMPARE(h->checkingProviders(), QSet<AIProvider>{AIProvider::openai});
        QVERIFY(h->message().isEmpty()); // the replaced one ends without a trace

        openai.release();
        QCOMPARE(h->credentials().value(AIProvider::openai), "sk-second");
        QCOMPARE(stored(h, AIProvider::openai), "sk-second");
        QVERIFY(h->checkingProviders().isEmpty());
        // Empty to {openai} is the first change, back to empty the second. The takeover in between
        // leaves the set as it was and must send no signal, or the count would be higher.
        QCOMPARE(checking.count(), 2);
    }

    void providersAreVerifiedSideBySide() {
        Harness h;
        h.make();
        h.provider(AIProvider::openai).hold = true;
        h.provider(AIProvider::deepgram).hold = true;
        h->verify("sk-o", AIProvider::openai, false);
        h->verify("sk-d", AIProvider::deepgram, false);
        QCOMPARE(h->checkingProviders().size(), 2);

        // Released in the opposite order to the start: a finished check takes out its own provider
        // alone, and the message is that of the latest to finish.
        h.provider(AIProvider::deepgram).release();
        QCOMPARE(h->checkingProviders(), QSet<AIProvider>{AIProvider::openai});
        QCOMPARE(h->message(), "Deepgram · Key verified.");
        h.provider(AIProvider::openai).release();
        QCOMPARE(h->message(), "OpenAI · Key verified.");
        QCOMPARE(h->credentials().size(), 2);
    }

    // Three failures meet one good key. A rejection of another key leaves it alone, a network
    // failure says nothing about it, and a rejection of the key itself drops it from memory. A
    // queued reply serves one request, so it is put in just before its verify.
    void onlyTheKeyInUseIsForgotten() {
        Harness h;
        h.make();
        h->verify("sk-good", AIProvider::openai, true);
        ScriptedProvider& openai = h.provider(AIProvider::openai);

        openai.modelReplies << Reply::failing(ConnectionIssue::unauthorized);
        h->verify("sk-wrong", AIProvider::openai, true);
        QCOMPARE(h->credentials().value(AIProvider::openai), "sk-good");
        QCOMPARE(stored(h, AIProvider::openai), "sk-good");

        openai.modelReplies << Reply::failing(ConnectionIssue::network);
        h->verify("sk-good", AIProvider::openai, true);
        QCOMPARE(h->credentials().value(AIProvider::openai), "sk-good");

        openai.modelReplies << Reply::failing(ConnectionIssue::unauthorized);
        h->verify("sk-good", AIProvider::openai, true);
        QVERIFY(!h->credentials().contains(AIProvider::openai));
        QVERIFY(!h->connected());
        QCOMPARE(stored(h, AIProvider::openai), "sk-good"); // checked again at the next start
    }

    void nothingIsVerifiedDuringADictation() {
        Harness h;
        h.make();
        h.connect();
        h->startRecording();
        // Counted after connecting, whose own verification has already called the provider; the
        // refused verify must add nothing and stay silent.
        const int calls = h.provider(AIProvider::openai).calls.size();
        h->verify("sk-other", AIProvider::openai, true);
        QCOMPARE(h.provider(AIProvider::openai).calls.size(), calls);
        QVERIFY(h->checkingProviders().isEmpty());
        QVERIFY(h->message().isEmpty());
    }

    void removeKey() {
        Harness h;
        h.make();
        h->verify("sk-1", AIProvider::openai, true);
        h->verify("sk-2", AIProvider::gemini, true);

        h.keyStore->failing << std::pair(Operation::remove, AIProvider(AIProvider::openai));
        // nullopt stands for the speech provider, OpenAI here. When the keyring refuses, the key
        // stays in memory too, so the two do not part ways.
        QVERIFY(!h->removeKey(std::nullopt));
        QCOMPARE(h->message(), "Could not remove key.");
        QVERIFY(h->credentials().contains(AIProvider::openai));

        h.keyStore->failing.clear();
        QVERIFY(h->removeKey(std::nullopt)); // the speech provider's
        QCOMPARE(h->message(), "Key removed.");
        QVERIFY(!h->credentials().contains(AIProvider::openai));
        QVERIFY(!h->catalogs().contains(AIProvider::openai));
        QVERIFY(!stored(h, AIProvider::openai));
        QCOMPARE(stored(h, AIProvider::gemini), "sk-2");
        QVERIFY(h->removeKey(AIProvider::openai)); // removing a missing key is no error
    }

    void removeKeyStopsWhatUsesIt_data() {
        QTest::addColumn<bool>("verifying");
        QTest::newRow("a recording") << false;
        QTest::newRow("a verification") << true;
    }

    void removeKeyStopsWhatUsesIt() {
        QFETCH(bool, verifying);
        Harness h;
        h.make();
        // OpenAI remains the speech provider, so the recording does not depend on Groq; removing
        // Groq's key must stop it all the same.
        h.connect(AIProvider::openai);
        h.connect(AIProvider::groq);
        if (verifying) {
            h.provider(AIProvider::groq).hold = true;
            h->verify("sk-groq-2", AIProvider::groq, true);
        } else {
            h->startRecording();
        }

        // Whichever provider the dictation uses.
        QVERIFY(h->removeKey(AIProvider::groq));
        QCOMPARE(h->phase(), Phase::idle);
        QVERIFY(h.audioFiles().isEmpty());
        QVERIFY(h->checkingProviders().isEmpty());
        QCOMPARE(h.provider(AIProvider::groq).cancelled, verifying ? 1 : 0);
        // The stopped check was meant to store sk-groq-2; a late save would bring the removed key
        // back.
        QVERIFY(!stored(h, AIProvider::groq));
        QVERIFY(h->credentials().contains(AIProvider::openai));
    }

    // Deepgram and Groq take over speech but leave the editor and text model alone. Gemini's row
    // expects both to move together, since gpt-4.1 would not fit the new editor.
    void selectSpeech_data() {
        QTest::addColumn<AIProvider>("provider");
        QTest::addColumn<QString>("speechModel");
        QTest::addColumn<std::optional<AIProvider>>("editor");
        QTest::addColumn<QString>("textModel");

        QTest::newRow("Deepgram") << AIProvider(AIProvider::deepgram) << "nova-3"
                                  << std::optional<AIProvider>() << "gpt-4.1";
        QTest::newRow("Groq") << AIProvider(AIProvider::groq) << "whisper-large-v3-turbo"
                              << std::optional<AIProvider>() << "gpt-4.1";
        QTest::newRow("Gemini edits too")
            << AIProvider(AIProvider::gemini) << "gemini-3.5-flash"
            << std::optional<AIProvider>(AIProvider::gemini) << "gemini-3.5-flash";
    }

    void selectSpeech() {
        QFETCH(AIProvider, provider);
        Harness h;
        h.make();
        h.change([](Preferences& p) {
            p.textModel = "gpt-4.1";
            p.enhancement = true;
        });
        h->selectSpeech(provider);
        QCOMPARE(h->prefs().speechProvider, provider);
        QTEST(h->prefs().speechModel, "speechModel");
        QCOMPARE(h->prefs().enhancement, false);
        QTEST(h->prefs().editingProvider, "editor");
        QTEST(h->prefs().textModel, "textModel");
        QCOMPARE(Json::decode<Preferences>(h.readDataFile("settings.json")), h->prefs());
    }

    void selectionsThatChangeNothing() {
        Harness h;
        h.make();
        h.change([](Preferences& p) { p.enhancement = true; });
        const Preferences before = h->prefs();

        h->selectSpeech(AIProvider::openai);   // already the speech provider, though unset
        h->selectEditor(AIProvider::deepgram); // cannot edit
        // Groq is refused as an editor too. A missing key is not the reason, as Gemini is accepted
        // further down without one.
        h->selectEditor(AIProvider::groq);
        QCOMPARE(h->prefs(), before);

        h.connect();
        h->startRecording();
        // Both choices are ignored while recording; the same selectEditor call goes through after
        // cancel(), so it is the phase that held it back.
        h->selectSpeech(AIProvider::gemini);
        h->selectEditor(AIProvider::gemini);
        QCOMPARE(h->prefs(), before);

        h->cancel();
        h->selectEditor(AIProvider::gemini);
        QCOMPARE(h->prefs().editingProvider, AIProvider::gemini);
        QCOMPARE(h->prefs().textModel, "gemini-3.5-flash");
        QCOMPARE(h->prefs().enhancement, true);
    }

    void adapters() {
        Harness h;
        QList<std::pair<AIProvider, QString>> made;
        h.make([&](StudioSetup& setup) {
            setup.clients = [&made, &h](AIProvider provider, const Preferences& options) {
                made << std::pair(provider, options.deepgramLanguageOrAuto());
                // The harness owns the scripted providers, so the pointer gets a deleter that does
                // nothing; the default one would try to free them.
                return std::shared_ptr<TranscriptionProvider>(&h.provider(provider),
                                                              [](TranscriptionProvider*) {});
            };
        });
        Preferences options = h->prefs();
        options.deepgramLanguage = "cs";
        // The options differ from the Studio's in the Deepgram language, which does not concern
        // OpenAI, so its client is handed out without asking the factory.
        QCOMPARE(h->adapter(AIProvider::openai, options).get(), &h.provider(AIProvider::openai));
        QVERIFY(made.isEmpty());
        // Deepgram gets a client built for the language passed in. The Studio's own preferences
        // were not changed, as options is a copy.
        QCOMPARE(h->adapter(AIProvider::deepgram, options).get(),
                 &h.provider(AIProvider::deepgram));
        QCOMPARE(made, (QList<std::pair<AIProvider, QString>>{{AIProvider::deepgram, "cs"}}));
    }
};

// Starts a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in a .cpp file, not in a header.
QTEST_GUILESS_MAIN(KeysTest)
#include "tst_studio_keys.moc"
