// The update command where people find it: the tray menu and the Settings page, with a real
// updater and its dialogs. A build without a channel offers no command and says why.
#include "Harness.h"
#include "TestCrypto.h"
#include "UpdateServer.h"

#include "platform/linux/update/SignedUpdates.h"
#include "ui/TrayMenu.h"
#include "ui/UpdateDialogs.h"
#include "ui/pages/SettingsView.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An address on this computer where nothing listens.
QString closedPort() {
    // Port 0 lets the system pick a free port. The server is destroyed on return, so the number
    // names a port that has just been closed again and a connection to it is refused.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        qFatal("cannot find a free port");
    return QString::number(server.serverPort());
}

// Looks through the top-level widgets afresh on each call, so a dialog that has been closed is no
// longer found. Null means that none is visible.
QMessageBox* updateDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("updateDialog") && widget->isVisible())
            return qobject_cast<QMessageBox*>(widget);
    return nullptr;
}

// Runs the event loop until the visible dialog carries exactly this text. On a timeout the answer
// is null, even if a dialog with another text is open, so callers must check it before use.
QMessageBox* waitForDialog(const QString& text) {
    QMessageBox* found = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        found = updateDialog();
        return found && found->text() == text;
    });
    return shown ? found : nullptr;
}

// A file that cannot be opened reads as empty, so a comparison with expected content fails instead
// of passing unnoticed.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class UpdatesMenuTest : public QObject {
    Q_OBJECT

private slots:
    // The rows differ in the key alone. An Ed25519 public key has 32 bytes, so 31 bytes of valid
    // Base64 must count as no channel, just like a missing key.
    void commandOnlyWithAChannel_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("configured");
        QTest::newRow("no key entry") << QString() << false;
        QTest::newRow("key of 31 bytes")
            << QString::fromLatin1(QByteArray(31, 'k').toBase64()) << false;
        QTest::newRow("key of 32 bytes")
            << QString::fromLatin1(QByteArray(32, 'k').toBase64()) << true;
    }
    void commandOnlyWithAChannel() {
        QFETCH(QString, key);
        QFETCH(bool, configured);
        const QString feed =
            QStringLiteral("https://127.0.0.1:%1/parlino/updates/appcast.xml").arg(closedPort());
        // The prompt moves into the updater, which owns it from then on. This pointer is borrowed,
        // and is kept only to set the language once the harness exists.
        UpdateDialogs* dialogs = nullptr;
        Harness h;
        h.make([&](StudioSetup& setup) {
            UpdateSettings settings;
            settings.entries = {key, feed};
            settings.officialFeed = feed;
            settings.currentVersion = QStringLiteral("1.0.0");
            // An hour's delay keeps the scheduled check out of the test, so the dialogs below come
            // from the tray command and the button.
            settings.firstCheck = std::chrono::hours(1);
            auto prompt = std::make_unique<UpdateDialogs>();
            dialogs = prompt.get();
            setup.updater = std::make_unique<SignedUpdates>(settings, std::move(prompt));
        });
        // The language is handed over as a function, not a value: the same dialogs must speak
        // Czech in the first check and English in the second.
        dialogs->setLanguage([&h] { return h->prefs().language; });
        h.change([](Preferences& p) { p.language = "cs"; });

        TrayMenu tray(*h.studio);
        // The menu is never popped up here, so its signal is emitted by hand before the command is
        // looked up.
        emit tray.menu()->aboutToShow();
        QAction* command = tray.menu()->findChild<QAction*>("checkForUpdates");
        SettingsView page(*h.studio, Documents({}, [](const QUrl&) { return true; }), [] {});
        auto* button = page.findChild<QPushButton*>("checkForUpdates");
        auto* noChannel = page.findChild<QLabel*>("noUpdateChannel");
        if (!configured) {
            QVERIFY(!command);
            QVERIFY(!button);
            QVERIFY(noChannel);
            QCOMPARE(noChannel->text(),
                     "Toto lokální sestavení nemá připojený podepsaný kanál aktualizací.");
            return;
        }
        QVERIFY(!noChannel);
        QVERIFY(button);
        QVERIFY(command);
        QCOMPARE(command->text(), "Zkontrolovat aktualizace…");
        // The command must come directly after the Settings entry at the top level of the menu. In
        // a submenu indexOf would give -1 and the lookup would be out of range.
        QCOMPARE(tray.menu()->actions().at(tray.menu()->actions().indexOf(command) - 1)->text(),
                 "Nastavení");

        // Asked from the tray, the check answers even when the server cannot be reached.
        command->trigger();
        // The check runs asynchronously. Waiting for the warning icon as well as the dialog skips
        // any other update dialog that appears before the failure.
        QTRY_VERIFY(updateDialog() && updateDialog()->icon() == QMessageBox::Warning);
        QCOMPARE(updateDialog()->text(), "Aktualizace se nezdařila.");
        QVERIFY(
            updateDialog()->informativeText().startsWith("Server s aktualizacemi není dostupný."));
        // Closed before the second check, since this dialog also has the warning icon and would
        // satisfy the next wait at once.
        updateDialog()->close();

        h.change([](Preferences& p) { p.language = "en"; });
        button->click();
        QTRY_VERIFY(updateDialog() && updateDialog()->icon() == QMessageBox::Warning);
        QCOMPARE(updateDialog()->text(), "The update did not succeed.");
        updateDialog()->close();
    }

    // An offer from a scheduled check appears beside the application the person works in
    // without taking its keyboard focus; one they asked for comes to the front.
    void offerTakesTheFocusOnlyWhenAsked_data() {
        QTest::addColumn<bool>("asked");
        QTest::newRow("asked") << true;
        QTest::newRow("scheduled") << false;
    }
    void offerTakesTheFocusOnlyWhenAsked() {
        QFETCH(bool, asked);
        AppcastItem item;
        item.version = QStringLiteral("1.2.0");
        UpdateDialogs dialogs;
        int answers = 0;
        dialogs.offer(item, QStringLiteral("1.0.0"), asked,
                      [&answers](UpdatePrompt::Answer) { ++answers; });
        QMessageBox* offer = waitForDialog("A new version of Parlino is available.");
        QVERIFY(offer);
        // The offscreen platform gives every shown window the focus, so what is checked is
        // what the window system is asked for.
        QCOMPARE(offer->testAttribute(Qt::WA_ShowWithoutActivating), !asked);
        offer->findChild<QPushButton*>("later")->click();
        // Exactly one answer: the click also ends the dialog, and that must not be reported as a
        // second one.
        QCOMPARE(answers, 1);
    }

    // The offer's three buttons: Install puts the signed release in place of the AppImage and
    // offers a restart, Skip remembers the version, Later changes nothing.
    void offerIsAnsweredInTheDialog_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("Install") << "install";
        QTest::newRow("Skip This Version") << "skip";
        QTest::newRow("Later") << "later";
    }
    void offerIsAnsweredInTheDialog() {
        QFETCH(QString, button);
        const TestAuthority authority = TestAuthority::make();
        authority.trustInThisProcess();
        UpdateServer server(authority);
        // Signs the release below, while its public half goes into the settings, so the updater
        // can verify the download.
        const SigningKey key;
        const QByteArray program = "#!/bin/sh\necho 1.2.0\n";
        const QString file = QStringLiteral("/Parlino-1.2.0.AppImage");
        server.serve(file, program);
        // The enclosure describes the very bytes served above: the script is 10 + 11 = 21 bytes,
        // so length is 21, and the signature covers the same 21 bytes. Changing the program alone
        // keeps all three in step.
        server.serve(
            "/appcast.xml",
            QStringLiteral(
                "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
                "<channel><item><sparkle:version>1.2.0</sparkle:version>"
                "<description>&lt;b&gt;Faster&lt;/b&gt; start.</description>"
                "<enclosure url=\"%1\" length=\"%2\" sparkle:edSignature=\"%3\"/>"
                "</item></channel></rss>")
                .arg(server.url(file))
                .arg(program.size())
                .arg(QString::fromLatin1(key.sign(program).toBase64()))
                .toUtf8());
        QTemporaryDir folder;
        const QString appImage = folder.filePath("Parlino.AppImage");
        QFile old(appImage);
        // Stands for the installed program. Its content differs from the release, so a replaced
        // file can be told from an untouched one.
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        old.close();

        UpdateSettings settings;
        settings.officialFeed = server.url("/appcast.xml");
        settings.entries = {key.publicBase64(), settings.officialFeed};
        settings.currentVersion = QStringLiteral("1.0.0");
        // The program, the state file and the downloads all lie in the temporary folder, which is
        // removed with everything in it when the test ends.
        settings.installation = {Installation::Kind::appImage, appImage};
        settings.stateFile = folder.filePath("updates.json");
        settings.downloadDirectory = folder.filePath("downloads");
        settings.firstCheck = std::chrono::hours(1);
        // Records the path instead of starting a program. Declared before the updater, the list
        // outlives it and the reference in the callback stays valid.
        QStringList restarted;
        settings.restart = [&restarted](const QString& path) { restarted << path; };
        SignedUpdates updates(settings, std::make_unique<UpdateDialogs>());

        updates.checkForUpdates();
        QMessageBox* offer = waitForDialog("A new version of Parlino is available.");
        QVERIFY(offer);
        QCOMPARE(offer->informativeText(),
                 "Parlino 1.2.0 is available; you have 1.0.0. Would you like to install it now?");
        // The feed's escaped markup is read as <b>Faster</b> start. and must be shown without its
        // tags.
        QCOMPARE(offer->detailedText(), "Faster start.");
        offer->findChild<QPushButton*>(button)->click();

        // The second dialog marks the end of the installation, so the file is compared only after
        // it appears. The restart must name the AppImage's own path, not the downloaded file.
        if (button == "install") {
            QMessageBox* done = waitForDialog("Parlino 1.2.0 is installed.");
            QVERIFY(done);
            QCOMPARE(readFile(appImage), program);
            done->buttons().at(0)->click(); // Restart
            QCOMPARE(restarted, QStringList{appImage});
            return;
        }
        // Skip and Later open no further dialog to wait for. These 100 ms give an unwanted
        // download time to start, which the request count would then show.
        QTest::qWait(100);
        QCOMPARE(readFile(appImage), QByteArray("old"));
        QCOMPARE(server.requests(file), 0);
        QCOMPARE(updates.skippedVersion(), button == "skip" ? "1.2.0" : "");
    }
};

// The tests need widgets, so this main creates a QApplication. The moc file is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(UpdatesMenuTest)
#include "tst_updates_menu.moc"
