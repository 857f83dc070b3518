// The update command where people find it: the tray menu and the Settings page, with a real
// updater and its dialogs. A build without a channel offers no command and says why.
#include "Harness.h"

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
#include <QTest>

namespace {

// An address on this computer where nothing listens.
QString closedPort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        qFatal("cannot find a free port");
    return QString::number(server.serverPort());
}

QMessageBox* updateDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("updateDialog") && widget->isVisible())
            return qobject_cast<QMessageBox*>(widget);
    return nullptr;
}

} // namespace

class UpdatesMenuTest : public QObject {
    Q_OBJECT

private slots:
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
        UpdateDialogs* dialogs = nullptr;
        Harness h;
        h.make([&](StudioSetup& setup) {
            UpdateSettings settings;
            settings.entries = {key, feed};
            settings.officialFeed = feed;
            settings.currentVersion = QStringLiteral("1.0.0");
            settings.firstCheck = std::chrono::hours(1);
            auto prompt = std::make_unique<UpdateDialogs>();
            dialogs = prompt.get();
            setup.updater = std::make_unique<SignedUpdates>(settings, std::move(prompt));
        });
        dialogs->setLanguage([&h] { return h->prefs().language; });
        h.change([](Preferences& p) { p.language = "cs"; });

        TrayMenu tray(*h.studio);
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
        QCOMPARE(tray.menu()->actions().at(tray.menu()->actions().indexOf(command) - 1)->text(),
                 "Nastavení");

        // Asked from the tray, the check answers even when the server cannot be reached.
        command->trigger();
        QTRY_VERIFY(updateDialog() && updateDialog()->icon() == QMessageBox::Warning);
        QCOMPARE(updateDialog()->text(), "Aktualizace se nezdařila.");
        QVERIFY(
            updateDialog()->informativeText().startsWith("Server s aktualizacemi není dostupný."));
        updateDialog()->close();

        h.change([](Preferences& p) { p.language = "en"; });
        button->click();
        QTRY_VERIFY(updateDialog() && updateDialog()->icon() == QMessageBox::Warning);
        QCOMPARE(updateDialog()->text(), "The update did not succeed.");
        updateDialog()->close();
    }
};

QTEST_MAIN(UpdatesMenuTest)
#include "tst_updates_menu.moc"
