// Settings outside a dictation: saving the preferences, start-up, assigning the shortcut,
// launch at login and erasing all local data.
#include "Harness.h"

#include "Json.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

// Drives a Studio controller that the Harness builds over fake recorder, shortcut keys and login
// item, then compares what the controller reports with what reached the disk and the key store. In
// these tests h-> calls the controller and h. reaches the fakes. Order matters: settings and
// history files must be written before make(), which reads them, while saved keys and taken
// shortcuts only need to be in place before startServices(). The later tests build up state with
// these calls and check how much of it erase() removes, including when one of its steps fails.
Q_DECLARE_METATYPE(LoginItem::Status)

namespace {
using Operation = FlakyKeyStore::Operation;

// Erasing reports a login item it cannot remove with this general storage text, not with the
// autostart text that loginChange() gives for the same fake failure.
const QString storageEn =
    QStringLiteral("Local storage error. Check disk space and access to your data.");

// Reads through a fresh store on the harness's service name, so the answer is what was really
// kept, not what the controller or h.keyStore remembers. A failure queued in h.keyStore does not
// affect it. A provider without a key gives an empty optional.
std::optional<QString> stored(Harness& h, AIProvider provider) {
    return KeychainStore(KeychainManager(h.service)).read(provider);
}

// Decodes the file anew on each call, so comparing the result with h->prefs() checks the whole
// round trip through JSON.
Preferences savedPrefs(Harness& h) {
    return Json::decode<Preferences>(h.readDataFile("settings.json"));
}
} // namespace

// Qt Test runs each private slot as a test, once per row when a slot of the same name with _data
// exists. There is no shared init(), so each test builds its own Harness and nothing carries over
// from one to the next.
class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void everyChangeIsSaved() {
        Harness h;
        h.make();
        h.change([](Preferences& p) { p.language = "cs"; });
        QCOMPARE(savedPrefs(h), h->prefs());

        // A value JSON cannot hold: the file keeps the last good settings.
        const QByteArray before = h.readDataFile("settings.json");
        // The failed save does not undo the change: memory holds the NaN while the file keeps its
        // old bytes. The message is in Czech because the language was switched to "cs" above.
        h.change([](Preferences& p) { p.doubleTapInterval = std::nan(""); });
        QCOMPARE(h->message(),
                 "Chyba místního úložiště. Zkontrolujte volné místo a přístup k datům.");
        // NaN is not equal to itself, so comparing it or the whole preferences with == would fail
        // even when the value was kept.
        QVERIFY(std::isnan(*h->prefs().doubleTapInterval));
        QCOMPARE(h.readDataFile("settings.json"), before);
    }

    void lockedStorageStaysSilent() {
        Harness h;
        // An object without the expected fields is enough to lock the storage. It has to be on
        // disk before make(), because the lock is decided while the controller is built.
        h.writeDataFile("settings.json", "{}");
        h.make();
        QVERIFY(h->storageLocked());
        // Clears whatever start-up reported, so that the empty message checked below proves the
        // change itself said nothing.
        h->setMessage(QString());
        h.change([](Preferences& p) { p.gmail = true; });
        QVERIFY(h->prefs().gmail);
        QVERIFY(h->message().isEmpty());
        // While locked, changes live in memory only and the file that could not be read is left
        // byte for byte as it was.
        QCOMPARE(h.readDataFile("settings.json"), "{}");
    }

    void startServices() {
        Harness h;
        h.make();
        // The keys are saved after make(), so the controller meets them only in startServices().
        // Holding both providers keeps their verifications pending, which makes the set of checked
        // providers observable.
        h.keyStore->save(AIProvider::openai, "sk-o");
        h.keyStore->save(AIProvider::deepgram, "sk-d");
        h.provider(AIProvider::openai).hold = true;
        h.provider(AIProvider::deepgram).hold = true;

        h->startServices();
        QCOMPARE(h.recorder->clears, 1);
        QCOMPARE(h.keys->registrations, 1);
        // Key code 49 with modifiers 2048 (0x800) is the default shortcut, the pair that the
        // fallback rows below call Alt+Space.
        QCOMPARE(h.keys->registeredCode(), 49u);
        QCOMPARE(h.keys->registeredModifiers(), 2048u);
        QVERIFY(h->shortcutOK());
        QCOMPARE(h->checkingProviders(),
                 (QSet<AIProvider>{AIProvider::openai, AIProvider::deepgram}));

        // The message is the one of the verification that ends last.
        h.provider(AIProvider::openai).release();
        // Released second on purpose: with the order swapped, the final message would name the
        // other provider.
        h.provider(AIProvider::deepgram).release();
        QCOMPARE(h->message(), "Deepgram · Key verified.");
        QCOMPARE(h->credentials().size(), 2);
        QCOMPARE(stored(h, AIProvider::openai), "sk-o");

        // A second call must change nothing: the recordings are not cleared again, the shortcut is
        // not registered twice and the keys are not verified anew, so the counters stay at 1.
        h->startServices();
        QCOMPARE(h.recorder->clears, 1);
        QCOMPARE(h.keys->registrations, 1);
        QCOMPARE(h.provider(AIProvider::openai).calls.size(), 1);

        // The shortcut now drives recording.
        h.provider(AIProvider::openai).hold = false;
        // Without the hold and without enhancement nothing is left to wait for after the release,
        // so the phase is already idle when it is checked.
        h.change([](Preferences& p) { p.enhancement = false; });
        QVERIFY(h.keys->press(true));
        QCOMPARE(h->phase(), Phase::recording);
        h.keys->press(false);
        QCOMPARE(h->phase(), Phase::idle);
        QCOMPARE(h->entries().size(), 1);
    }

    void startServicesCarriesOn() {
        Harness h;
        h.make();
        h.keyStore->save(AIProvider::groq, "sk-g");
        // Three separate failures: clearing old recordings, registering the shortcut and reading
        // one key. None may keep the Groq key, which is readable, from being verified.
        h.recorder->failClear = true;
        h.keys->refuse = true;
        h.keyStore->failing << std::pair(Operation::read, AIProvider(AIProvider::gemini));
        QSignalSpy messages(h.studio.get(), &Studio::messageChanged);

        h->startServices();
        QVERIFY(!h->shortcutOK());
        // One message each for storage, keyring and the verified Groq key. The refused shortcut
        // adds none; it shows only in shortcutOK().
        QCOMPARE(messages.count(), 3);
        QCOMPARE(h->message(), "Groq · Key verified."); // after the storage and keyring texts
        QVERIFY(h->credentials().contains(AIProvider::groq));
    }

    void takenDefaultFallsBack_data() {
        QTest::addColumn<quint32>("saved");       // modifiers of the saved Space shortcut
        QTest::addColumn<QList<quint32>>("held"); // Space combinations other programs hold
        QTest::addColumn<QString>("language");
        QTest::addColumn<quint32>("used");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // The modifiers are bits: 0x200 is Shift, 0x800 Alt and 0x1000 Ctrl. Ctrl+Shift is
        // therefore 0x1200, the first fallback, and Ctrl+Alt is 0x1800, the second, tried when
        // 0x1200 is held as well.
        QTest::newRow("Ctrl+Shift+Space is free")
            << 0x800u << QList<quint32>{0x800} << "en" << 0x1200u << "Ctrl+Shift+Space"
            << "Alt+Space is used by another program. Parlino now uses Ctrl+Shift+Space.";
        QTest::newRow("then Ctrl+Alt+Space")
            << 0x800u << QList<quint32>{0x800, 0x1200} << "cs" << 0x1800u << "Ctrl+Alt+Space"
            << "Alt+Space používá jiný program. Parlino teď používá Ctrl+Alt+Space.";
        // With no fallback left the default stays in the settings, unregistered and without a
        // message.
        QTest::newRow("every one taken") << 0x800u << QList<quint32>{0x800, 0x1200, 0x1800} << "en"
                                         << 0x800u << "Alt+Space" << QString();
        // Only the default gives way. A saved 0x1000 stays even though it is held and 0x1200 is
        // free, so the user's choice is not replaced silently.
        QTest::newRow("a shortcut the user chose stays")
            << 0x1000u << QList<quint32>{0x1000} << "en" << 0x1000u << "Ctrl+Space" << QString();
        QTest::newRow("the default when free")
            << 0x800u << QList<quint32>{} << "en" << 0x800u << "Alt+Space" << QString();
    }

    void takenDefaultFallsBack() {
        QFETCH(quint32, saved);
        QFETCH(QList<quint32>, held);
        QFETCH(QString, language);
        QFETCH(quint32, used);
        QFETCH(QString, name);
        QFETCH(QString, message);
        Harness h;
        Preferences prefs;
        prefs.language = language;
        prefs.modifiers = saved;
        prefs.shortcutName = saved == 0x800 ? "Alt+Space" : "Ctrl+Space";
        // Written before make() so that the controller loads this shortcut as if saved by an
        // earlier run.
        h.writeDataFile("settings.json", Json::encode(prefs));
        h.make();
        for (quint32 modifiers : held)
            h.keys->taken.insert({49, modifiers});

        h->startServices();
        QCOMPARE(h->prefs().modifiers, used);
        QCOMPARE(h->prefs().shortcutName, name);
        // The shortcut works exactly when the one finally used is not held. With all three held,
        // 0x800 is used and also held, so this expects false.
        QCOMPARE(h->shortcutOK(), !held.contains(used));
        QCOMPARE(h->message(), message);
        QCOMPARE(savedPrefs(h).modifiers, used); // a fallback is kept for the next start
        if (h->shortcutOK())
            QCOMPARE(h.keys->registeredModifiers(), used);
    }

    void assign_data() {
        QTest::addColumn<quint32>("code");
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("name");      // in the settings afterwards
        QTest::addColumn<int>("registrations"); // including the one at start-up

        QTest::newRow("new combination")
            << 49u << 0x1200u << false << true << "Ctrl+Shift+Space" << 2;
        QTest::newRow("side modifier") << 54u << 0u << false << true << "Right Super" << 2;
        // The refused attempt still counts as a registration, hence 2, but the settings keep the
        // old name.
        QTest::newRow("refused") << 49u << 0x1200u << true << false << "Alt+Space" << 2;
        // 2048 is 0x800, the pair already registered at start-up, so the call succeeds without
        // registering again and leaves the stored name alone.
        QTest::newRow("already registered") << 49u << 2048u << false << true << "Alt+Space" << 1;
    }

    void assign() {
        QFETCH(quint32, code);
        QFETCH(quint32, modifiers);
        QFETCH(bool, refuse);
        QFETCH(QString, name);
        Harness h;
        h.make();
        h->startServices();
        // Set only after start-up, so that the default is registered and just the new assignment
        // can be refused.
        h.keys->refuse = refuse;
        QSignalSpy prefs(h.studio.get(), &Studio::prefsChanged);

        // Where the name is expected to stay "Alt+Space", a different one is passed in. Passing
        // the same name would hide a wrong write to the settings.
        QTEST(h->assign(code, modifiers, name == "Alt+Space" ? "Other" : name), "result");
        QTEST(h.keys->registrations, "registrations");
        QTEST(h->prefs().shortcutName, "name");
        // Holds for the refused row too: a failed assignment must leave the earlier shortcut in
        // force.
        QVERIFY(h->shortcutOK());
        const bool changed = h->prefs().shortcutName != "Alt+Space";
        QCOMPARE(prefs.count(), changed ? 1 : 0);
        // Neither make() nor startServices() writes settings in a fresh directory, so the mere
        // existence of the file shows whether assign() saved.
        QCOMPARE(QFile::exists(h.dataFile("settings.json")), changed);
        if (changed) {
            QCOMPARE(savedPrefs(h).keyCode, code);
            QCOMPARE(savedPrefs(h).modifiers, modifiers);
        }
    }

    void loginChange_data() {
        QTest::addColumn<bool>("enable");
        QTest::addColumn<bool>("approval");
        QTest::addColumn<bool>("fail");
        QTest::addColumn<bool>("login");
        QTest::addColumn<bool>("needsApproval");
        QTest::addColumn<int>("opened");

        QTest::newRow("enable") << true << false << false << true << false << 0;
        // Waiting for approval is not a failure: login stays off, the pending state is reported,
        // opened rises to 1 and no message appears.
        QTest::newRow("enable, approval needed") << true << true << false << false << true << 1;
        QTest::newRow("enable fails") << true << false << true << false << false << 0;
        QTest::newRow("disable") << false << false << false << false << false << 0;
    }

    void loginChange() {
        QFETCH(bool, enable);
        QFETCH(bool, approval);
        QFETCH(bool, fail);
        for (const QString language : {"en", "cs"}) {
            Harness h;
            h.make();
            // The language has to be set before loginChange(), since the failure text is chosen
            // when the failure happens.
            h.change([&](Preferences& p) { p.language = language; });
            h.login->needsApproval = approval;
            h.login->fail = fail;
            h->loginChange(enable);
            QTEST(h->login(), "login");
            QTEST(h->loginNeedsApproval(), "needsApproval");
            QTEST(h.login->opened, "opened");
            const QString failure =
                language == "en"
                    ? "Could not change login settings. Check that your autostart folder is "
                      "writable."
                    : "Změnu přihlášení se nepodařilo uložit. Zkontrolujte, zda lze zapisovat do "
                      "složky automatického spouštění.";
            QCOMPARE(h->message(), fail ? failure : QString());
        }
    }

    void loginStateAtConstruction_data() {
        QTest::addColumn<LoginItem::Status>("status");
        QTest::addColumn<bool>("login");
        QTest::addColumn<bool>("needsApproval");
        QTest::newRow("enabled") << LoginItem::Status::enabled << true << false;
        QTest::newRow("requires approval") << LoginItem::Status::requiresApproval << false << true;
        QTest::newRow("not found") << LoginItem::Status::notFound << false << false;
    }

    void loginStateAtConstruction() {
        QFETCH(LoginItem::Status, status);
        Harness h;
        // The callback swaps in a prepared login item before the controller exists, because the
        // state is read during construction. The status must be set before the move, which leaves
        // the local pointer empty.
        h.make([&](StudioSetup& setup) {
            auto login = std::make_unique<FakeLogin>();
            login->current = status;
            setup.loginItem = std::move(login);
        });
        QTEST(h->login(), "login");
        QTEST(h->loginNeedsApproval(), "needsApproval");
    }

    void erase() {
        Harness h;
        // Broken history locks the storage from the start, so the test also covers erasing as the
        // way out of the lock.
        h.writeDataFile("history.json", "broken");
        h.make();
        QVERIFY(h->storageLocked());
        h->startServices();
        h->verify("sk-o", AIProvider::openai, true);
        h->verify("sk-g", AIProvider::gemini, true);
        h.change([](Preferences& p) { p.enhancement = false; });
        h->startTest();
        h->finish(); // a test recording: testCompleted and lastText are set
        QVERIFY(h->testCompleted());
        // A failed transcription keeps its audio for a retry, which gives erase() a pending file
        // to delete.
        h.provider(AIProvider::openai).transcriptReplies
            << ScriptedProvider::Reply::failing(ConnectionIssue::network);
        h.record();
        h->finish();
        // The path is copied now because the pending recording is gone after erase().
        const QString pending = h->pendingAudio()->file;
        // Moves the shortcut off the default, so that finding 49 and 2048 registered afterwards
        // proves erase() registered the default again.
        h->assign(49, 0x1000, "Ctrl+Space");
        h->loginChange(true);
        h->setPage(Page::history);
        QVERIFY(QDir(h.dataDirectory()).exists());

        h->erase();
        QCOMPARE(h->message(), "Local data erased.");
        QVERIFY(!QFile::exists(pending));
        QVERIFY(!stored(h, AIProvider::openai));
        QVERIFY(!stored(h, AIProvider::gemini));
        QVERIFY(h->credentials().isEmpty());
        QVERIFY(h->catalogs().isEmpty());
        QVERIFY(!QDir(h.dataDirectory()).exists());
        // One clearing came from startServices(), the second from erase().
        QCOMPARE(h.recorder->clears, 2);
        QVERIFY(!h->storageLocked());
        QVERIFY(h->entries().isEmpty());
        QVERIFY(h->lastText().isEmpty());
        QVERIFY(!h->testCompleted());
        QCOMPARE(h->prefs(), Preferences());
        QCOMPARE(h.keys->registeredCode(), 49u);
        QCOMPARE(h.keys->registeredModifiers(), 2048u);
        QVERIFY(h->shortcutOK());
        QVERIFY(!h->login());
        QCOMPARE(h.login->current, LoginItem::Status::notRegistered);
        QCOMPARE(h->page(), Page::dashboard);

        // Nothing is on disk until the next change, which is saved again.
        h.change([](Preferences& p) { p.gmail = true; });
        // Reading this back shows that the storage is unlocked and the deleted data directory is
        // created again on demand.
        QVERIFY(savedPrefs(h).gmail);
    }

    void eraseStopsAtTheFirstFailure_data() {
        QTest::addColumn<bool>("keyFails"); // else the login item cannot be removed
        QTest::addColumn<QString>("message");
        QTest::newRow("a key cannot be removed") << true << "Could not remove key.";
        QTest::newRow("the login item cannot be removed") << false << storageEn;
    }

    // The two rows pin the order of erase(): keys first, OpenAI before Gemini, then the login
    // item, and only then recordings and settings. Each step runs only if the ones before it
    // succeeded, and completed steps are not rolled back.
    void eraseStopsAtTheFirstFailure() {
        QFETCH(bool, keyFails);
        Harness h;
        h.make();
        h->verify("sk-o", AIProvider::openai, true);
        h->verify("sk-g", AIProvider::gemini, true);
        h.change([](Preferences& p) { p.gmail = true; });
        h->loginChange(true);
        if (keyFails)
            h.keyStore->failing << std::pair(Operation::remove, AIProvider(AIProvider::gemini));
        else
            h.login->fail = true;

        h->erase();
        QTEST(h->message(), "message");
        QVERIFY(!stored(h, AIProvider::openai)); // removed before the failure: stays removed
        // When Gemini's key cannot be removed it stays in the store and among the credentials.
        // When the login item fails, both keys are already gone.
        QCOMPARE(stored(h, AIProvider::gemini),
                 keyFails ? std::optional<QString>("sk-g") : std::optional<QString>());
        QCOMPARE(h->credentials().contains(AIProvider::gemini), keyFails);
        QVERIFY(h->prefs().gmail);
        QVERIFY(savedPrefs(h).gmail);
        QVERIFY(h->login());
        // startServices() was not called here, so any clearing would have come from erase() going
        // past the failure.
        QCOMPARE(h.recorder->clears, 0);
    }
};

QTEST_GUILESS_MAIN(SettingsTest)
#include "tst_studio_settings.moc"
