// Delivering a dictation on Wayland (KWin and sway, from scripts/with-wayland-desktop): the
// active application found without X, direct insertion over the accessibility bus, the paste
// where the compositor names the window, and the clipboard rules.
#include "Desktop.h"
#include "WaylandTarget.h"

#include "platform/linux/insertion/TextInsertion.h"
#include "platform/linux/wayland/KWinActiveWindow.h"
#include "platform/linux/wayland/PasteKeysWayland.h"
#include "platform/linux/wayland/WaylandWindowSystem.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>

namespace {

QString clipboardElsewhere() {
    QProcess paste;
    paste.start("wl-paste", {"--no-newline"});
    if (!QTest::qWaitFor([&] { return paste.state() == QProcess::NotRunning; }, 5000))
        return QStringLiteral("<wl-paste did not finish>");
    return QString::fromUtf8(paste.readAllStandardOutput());
}

std::unique_ptr<InsertionTarget> capture() {
    return TextInsertion::capture(WaylandWindowSystem::make());
}

} // namespace

class WaylandInsertion : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(Desktop::setAccessibilityEnabled(true));
        QVERIFY(TextInsertion::followFocus());
        // On sway the seat has a keyboard, and windows the focus, once a virtual one exists.
        QVERIFY(PasteKeysWayland::available());
    }

    void accessibleFields_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("inField");
        QTest::newRow("line edit") << "line" << Outcome::inserted << "Příliš žluťoučký kůň";
        QTest::newRow("text edit") << "text" << Outcome::inserted << "Příliš žluťoučký kůň";
        // A password field never receives dictated text: it only goes to the clipboard.
        QTest::newRow("password") << "password" << Outcome::copied << "";
    }
    void accessibleFields() {
        QFETCH(QString, field);
        QFETCH(Outcome, outcome);
        QFETCH(QString, inField);
        WaylandTarget target;
        QVERIFY(target.start(true));
        QVERIFY(target.focus(field));
        const auto destination = capture();
        QCOMPARE(destination->bundleIdentifier(), std::optional<QString>("parlino_qt_target"));
        const QString text = "Příliš žluťoučký kůň";
        QCOMPARE(destination->deliver(text), outcome);
        if (inField.isEmpty()) {
            QCOMPARE(clipboardElsewhere(), text);
            QCOMPARE(target.field(field), QString());
        } else {
            QVERIFY2(target.waitForField(field, inField), qPrintable(target.field(field)));
        }
    }

    // Without accessibility only the compositor can name the window: sway over its IPC socket,
    // KWin through our script. The window gets the paste.
    void fieldWithoutAccessibility() {
        WaylandTarget target;
        QVERIFY(target.start(false));
        QVERIFY(target.focus("line"));
        const QString text = "Bez přístupnosti";
        const auto destination = capture();
        QCOMPARE(destination->bundleIdentifier(), std::optional<QString>("parlino_qt_target"));
        QCOMPARE(destination->deliver(text), Outcome::pasted);
        QVERIFY2(target.waitForField("line", text), qPrintable(target.field("line")));
        QCOMPARE(clipboardElsewhere(), text);
    }

    // Only KWin may say which window is active: a report from any other program is ignored.
    void kwinReportsOnlyFromKWin() {
        if (!KWinActiveWindow::start())
            QSKIP("KWin only");
        WaylandTarget target;
        QVERIFY(target.start(false));
        QVERIFY(target.focus("line"));
        QTRY_VERIFY(KWinActiveWindow::current() && KWinActiveWindow::current()->window);
        const auto before = KWinActiveWindow::current();
        // The connection that receives the reports is one of this process's others (Qt may
        // hold more, one of which reads nothing): the spoof goes to each, and exactly one takes
        // it.
        QDBusConnection bus = QDBusConnection::sessionBus();
        int taken = 0;
        for (const QString& name : bus.interface()->registeredServiceNames().value()) {
            if (!name.startsWith(':') || name == bus.baseService() ||
                bus.interface()->servicePid(name).value() != QCoreApplication::applicationPid())
                continue;
            QDBusMessage spoof = QDBusMessage::createMethodCall(
                name, "/ActiveWindow", "com.kestrune.Parlino.ActiveWindow", "Activated");
            spoof.setArguments({"{spoofed}", "evil", "evil", "evil", "Evil", "1"});
            taken += bus.call(spoof, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
        }
        QCOMPARE(taken, 1);
        const auto after = KWinActiveWindow::current();
        QVERIFY(after);
        QCOMPARE(after->window, before->window);
        QCOMPARE(after->title, before->title);
    }
};

QTEST_MAIN(WaylandInsertion)
#include "tst_wayland_insertion.moc"
