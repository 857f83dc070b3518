#include "platform/linux/system/AutostartLoginItem.h"
#include "platform/linux/system/PermissionsManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

using Status = LoginItem::Status;

// Replaces existing content and stops at the first step that fails. The permissions come last, so
// a file can end up without write permission and still be filled here.
bool writeFile(const QString& path, const QByteArray& content,
               QFileDevice::Permissions permissions = QFileDevice::ReadOwner |
                                                      QFileDevice::WriteOwner) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() &&
           file.setPermissions(permissions);
}

// A file that cannot be opened reads as empty, so a log that does not exist yet counts as zero
// lines.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The accessibility switch as another program sees it on the session bus.
std::optional<bool> busAccessibility() {
    auto message = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                  "org.freedesktop.DBus.Properties", "Get");
    message << "org.a11y.Status"
            << "IsEnabled";
    // A failed call gives no value rather than false, which keeps "no answer" apart from "switched
    // off".
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    // The reply wraps the property in a variant, which has to be unpacked before the bool can be
    // read.
    return reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

// Tells whether the bus accepted the change; an error reply gives false.
bool setBusAccessibility(bool on) {
    auto message = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                  "org.freedesktop.DBus.Properties", "Set");
    message << "org.a11y.Status"
            << "IsEnabled" << QVariant::fromValue(QDBusVariant(on));
    return QDBusConnection::sessionBus().call(message).type() == QDBusMessage::ReplyMessage;
}

// Returns standard output without outer whitespace, so "true\n" compares equal to "true". Exit
// code and error output are not looked at: a program that cannot start gives an empty string.
QString output(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

class PermissionsTest : public QObject {
    Q_OBJECT

    // A fresh home and configuration directory for each case; the session's own are restored
    // afterwards.
    std::optional<QTemporaryDir> home;
    // The variables as init() found them. Besides the restore in cleanup(),
    // installSettingsPrograms() builds PATH from here and accessibility() takes the session's
    // directories from here.
    QHash<QByteArray, QByteArray> session;

    // The desktop's settings programs, replaced by scripts that note how they were called.
    QString settingsLog() const { return home->filePath("settings.log"); }
    // Needs the temporary home from init(), and must run before the call that is to start a
    // settings program.
    void installSettingsPrograms() {
        const QString bin = home->filePath("bin");
        QVERIFY(QDir().mkpath(bin));
        // One script serves both names, because it logs the name it was started under:
        // "gnome-control-center sound", for example. It appends, so a second start adds a line
        // instead of hiding the first.
        const QByteArray script =
            "#!/bin/sh\necho \"$(basename \"$0\") $*\" >>'" + settingsLog().toUtf8() + "'\n";
        // The shell has to read the script as well as the system having to execute it, hence both
        // permissions.
        for (const char* name : {"gnome-control-center", "systemsettings"})
            QVERIFY(writeFile(bin + '/' + name, script, QFile::ReadOwner | QFile::ExeOwner));
        // The scripts' directory comes first and so wins over installed programs of the same name;
        // the rest of PATH stays, because the script itself needs basename.
        qputenv("PATH", bin.toUtf8() + ':' + session.value("PATH"));
    }
    // Waits for the settings programs started so far; an unexpected start shows as an extra line.
    QStringList settingsCalls(qsizetype expected) {
        (void)QTest::qWaitFor([&] { return readFile(settingsLog()).count('\n') >= expected; },
                              3000);
        // With 0 calls expected the wait above ends at once, so this pause is what gives a wrongly
        // started program time to write its line.
        QTest::qWait(200);
        return QString::fromUtf8(readFile(settingsLog())).split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void init() {
        // Saved before the first change below, or cleanup() would restore the temporary values.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "PATH", "XDG_CURRENT_DESKTOP"})
            session.insert(name, qgetenv(name));
        home.emplace();
        QVERIFY(home->isValid());
        qputenv("HOME", home->path().toUtf8());
        // This directory is not created here, so enabling the login item has to create the whole
        // path down to the entry.
        qputenv("XDG_CONFIG_HOME", home->filePath("config").toUtf8());
    }

    void cleanup() {
        for (auto it = session.cbegin(); it != session.cend(); ++it)
            qputenv(it.key(), it.value());
        home.reset();
    }

    void loginItem() {
        AutostartLoginItem item(QStringLiteral("/opt/Parlino/bin/parlino"));
        const QString entry = home->filePath("config/autostart/com.kestrune.Parlino.desktop");
        QCOMPARE(AutostartLoginItem::path(), entry);
        QCOMPARE(item.status(), Status::notRegistered);

        QVERIFY(item.enable());
        QCOMPARE(item.status(), Status::enabled);
        const QByteArray content = readFile(entry);
        QVERIFY(content.startsWith("[Desktop Entry]\n"));
        QVERIFY(content.contains("\nType=Application\n"));
        // The path is quoted even though this one has no character that needs it.
        QVERIFY(content.contains("\nExec=\"/opt/Parlino/bin/parlino\"\n"));
        // Lists the whole directory, so a temporary file left beside the entry would show.
        QCOMPARE(QDir(home->filePath("config/autostart")).entryList(QDir::Files),
                 QStringList{"com.kestrune.Parlino.desktop"});

        QVERIFY(item.enable()); // again: replaced, still one entry
        QCOMPARE(item.status(), Status::enabled);
        QVERIFY(item.disable());
        QVERIFY(!QFile::exists(entry));
        QCOMPARE(item.status(), Status::notRegistered);
        // Disabling with no entry present counts as success, so callers need not check the status
        // first.
        QVERIFY(item.disable());
    }

    void configHome_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("directory"); // relative to the home directory
        QTest::newRow("set") << QByteArray("/elsewhere/cfg") << QString();
        QTest::newRow("unset") << QByteArray() << ".config";
        // A relative value is ignored as if the variable were unset: "cfg" leads to .config in the
        // home directory, not to cfg.
        QTest::newRow("relative") << QByteArray("cfg") << ".config";
    }
    void configHome() {
        QFETCH(QByteArray, value);
        QFETCH(QString, directory);
        // The null array of the "unset" row stands for a variable that does not exist, which
        // differs from one set to an empty text.
        if (value.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", value);
        const QString base =
            directory.isEmpty() ? QString::fromUtf8(value) : home->filePath(directory);
        QCOMPARE(AutostartLoginItem::path(), base + "/autostart/com.kestrune.Parlino.desktop");
    }

    void loginItemCannotBeWritten() {
        // The configuration directory is a file: nothing can be created below it.
        QVERIFY(writeFile(home->filePath("config"), "not a directory"));
        AutostartLoginItem item(QStringLiteral("/usr/bin/parlino"));
        QVERIFY(!item.enable());
        QCOMPARE(item.status(), Status::notRegistered);
        // The failed attempt must leave the file that is in the way as it was.
        QCOMPARE(readFile(home->filePath("config")), QByteArray("not a directory"));
    }

    void switchedOffByTheDesktop_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<Status>("status");
        // The entry file exists in this row, yet the item counts as not registered: a desktop can
        // switch an entry off without deleting it.
        QTest::newRow("KDE") << QByteArray("Hidden=true") << Status::notRegistered;
        QTest::newRow("GNOME") << QByteArray("X-GNOME-Autostart-enabled=false")
                               << Status::notRegistered;
        QTest::newRow("on") << QByteArray("X-GNOME-Autostart-enabled=true") << Status::enabled;
        // Here Hidden=true belongs to the group [Desktop Action x], so it says nothing about the
        // entry itself, which stays enabled.
        QTest::newRow("another group")
            << QByteArray("[Desktop Action x]\nHidden=true") << Status::enabled;
    }
    void switchedOffByTheDesktop() {
        QFETCH(QByteArray, line);
        QFETCH(Status, status);
        QVERIFY(QDir().mkpath(home->filePath("config/autostart")));
        QVERIFY(writeFile(AutostartLoginItem::path(),
                          "[Desktop Entry]\nType=Application\nExec=parlino\n" + line + '\n'));
        // The file names "parlino" and the item "/usr/bin/parlino", so the "on" row also shows
        // that status() does not require the two to match.
        QCOMPARE(AutostartLoginItem(QStringLiteral("/usr/bin/parlino")).status(), status);
    }

    void execValue_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("value"); // empty: refused
        QTest::newRow("plain") << "/usr/bin/parlino"
                               << "\"/usr/bin/parlino\"";
        QTest::newRow("space") << "/opt/My Apps/parlino"
                               << "\"/opt/My Apps/parlino\"";
        // Escaped twice, once for the quoted argument and once for the text value in the file: the
        // quote in a"b first becomes \" and then \\", with two backslashes in the file.
        QTest::newRow("double quote") << "/opt/a\"b/p"
                                      << "\"/opt/a\\\\\"b/p\"";
        QTest::newRow("dollar and backtick") << "/opt/$x`y`/p"
                                             << "\"/opt/\\\\$x\\\\`y\\\\`/p\"";
        // The same two steps turn one backslash into two and then four.
        QTest::newRow("backslash") << "/opt/a\\b/p"
                                   << "\"/opt/a\\\\\\\\b/p\"";
        // Percent starts a field code in an Exec line, so such a path is refused.
        QTest::newRow("percent") << "/opt/100%/p" << QString();
        // Within double quotes these characters stand for themselves and get no backslash.
        QTest::newRow("shell characters") << "/opt/a'b;c&d|e<f>(g)*?#~/p"
                                          << "\"/opt/a'b;c&d|e<f>(g)*?#~/p\"";
        QTest::newRow("newline") << "/opt/a\nb/p" << QString();
        QTest::newRow("tab") << "/opt/a\tb/p" << QString();
    }
    void execValue() {
        QFETCH(QString, program);
        QFETCH(QString, value);
        // A refused path has no value; it is turned into an empty string here to match the empty
        // column.
        QCOMPARE(AutostartLoginItem::execValue(program).value_or(QString()), value);
        // The refusal must reach the caller too: enable() fails rather than writing an entry that
        // cannot work.
        if (value.isEmpty())
            QVERIFY(!AutostartLoginItem(program).enable());
    }

    // A real desktop launcher (GLib's, as GNOME and most others use) runs the entry's program.
    void entryStartsTheProgram() {
        // Puts spaces, quotes, a variable, a command, a backslash and separators into one path, so
        // a slip in either escaping step changes what gets started. Percent is absent because it
        // would be refused.
        const QString directory = home->filePath("we ird \"q\" $HOME `id` a\\b ;&|'x");
        QVERIFY(QDir().mkpath(directory));
        const QString marker = home->filePath("started");
        const QString program = directory + "/parlino";
        // The script writes down the path it was started by. It uses printf because echo in some
        // shells would interpret the \b in the path. The marker lies outside the odd directory,
        // whose single quote would end the quoting around it.
        QVERIFY(writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" >'" + marker.toUtf8() + "'\n",
                          QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(AutostartLoginItem(program).enable());

        QProcess gio;
        gio.start("gio", {"launch", AutostartLoginItem::path()});
        QVERIFY(gio.waitForFinished(10000));
        QVERIFY2(gio.exitCode() == 0, gio.readAllStandardError().constData());
        // gio may return before the started program has written its marker, so the file is polled.
        QTRY_COMPARE(readFile(marker), program.toUtf8() + '\n');
    }

    void accessibility() {
        // gsettings reads the database in the session's configuration directory.
        qputenv("HOME", session.value("HOME"));
        // Both variables go back to the session's values before the first gsettings call, which
        // inherits this environment.
        qputenv("XDG_CONFIG_HOME", session.value("XDG_CONFIG_HOME"));
        QVERIFY(setBusAccessibility(false));
        QCOMPARE(PermissionsManager::accessibilityEnabled(), false);

        QVERIFY(PermissionsManager::requestAccessibility());
        // Asks the bus directly, so the result does not rest on PermissionsManager's own reading.
        QCOMPARE(busAccessibility(), true);
        QCOMPARE(PermissionsManager::accessibilityEnabled(), true);
        // Kept for the next login.
        QTRY_COMPARE(
            output("gsettings", {"get", "org.gnome.desktop.interface", "toolkit-accessibility"}),
            QString("true"));

        // Asked again every time, never remembered. The bus launcher keeps its switch in that
        // same setting and hears of the login copy's write later: off in both, and settled first,
        // or the late notice turns the bus back on.
        QCOMPARE(output("gsettings",
                        {"set", "org.gnome.desktop.interface", "toolkit-accessibility", "false"}),
                 QString());
        QVERIFY(setBusAccessibility(false));
        // Both must read off in the same pass. A bus call without an answer compares unequal to
        // false, so it keeps the wait going instead of passing as off.
        QTRY_VERIFY(busAccessibility() == false &&
                    output("gsettings", {"get", "org.gnome.desktop.interface",
                                         "toolkit-accessibility"}) == "false");
        QCOMPARE(PermissionsManager::accessibilityEnabled(), false);
    }

    void settingsPages_data() {
        QTest::addColumn<QByteArray>("desktop");
        QTest::addColumn<QString>("pane");
        QTest::addColumn<QString>("call"); // empty: nothing opens
        QTest::newRow("GNOME microphone") << QByteArray("GNOME") << "Microphone"
                                          << "gnome-control-center sound";
        // The variable can hold several names separated by colons; GNOME has to be found in
        // "ubuntu:GNOME" too.
        QTest::newRow("GNOME accessibility") << QByteArray("ubuntu:GNOME") << "Accessibility"
                                             << "gnome-control-center universal-access";
        QTest::newRow("KDE microphone") << QByteArray("KDE") << "Microphone"
                                        << "systemsettings kcm_pulseaudio";
        QTest::newRow("KDE accessibility") << QByteArray("KDE") << "Accessibility"
                                           << "systemsettings kcm_access";
        QTest::newRow("KDE login items") << QByteArray("KDE") << "LoginItems"
                                         << "systemsettings kcm_autostart";
        QTest::newRow("GNOME login items") << QByteArray("GNOME") << "LoginItems" << QString();
        QTest::newRow("unknown pane") << QByteArray("GNOME") << "Camera" << QString();
        QTest::newRow("other desktop") << QByteArray("XFCE") << "Microphone" << QString();
        // The empty value leaves the variable set but without a name in it.
        QTest::newRow("no desktop") << QByteArray() << "Microphone" << QString();
    }
    void settingsPages() {
        QFETCH(QByteArray, desktop);
        QFETCH(QString, pane);
        QFETCH(QString, call);
        // Comes before the call under test, so that the scripts and not the real settings programs
        // are started.
        installSettingsPrograms();
        qputenv("XDG_CURRENT_DESKTOP", desktop);
        PermissionsManager::settings(pane);
        QCOMPARE(settingsCalls(call.isEmpty() ? 0 : 1),
                 call.isEmpty() ? QStringList() : QStringList{call});
    }

    void microphoneWithoutInputDevice() {
        installSettingsPrograms();
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        QVERIFY(!PermissionsManager::microphoneAuthorized());
        QVERIFY(!PermissionsManager::requestMicrophone());
        // One line after both calls: asking for the state opens nothing, while the refused request
        // leads the user to the sound page.
        QCOMPARE(settingsCalls(1), QStringList{"gnome-control-center sound"});
    }
};

// No window is needed here, so the tests run without a display; processes and the session bus work
// with the core application alone.
QTEST_GUILESS_MAIN(PermissionsTest)
#include "tst_permissions.moc"
