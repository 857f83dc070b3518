// The permission rows against the desktop's own accessibility bus: "Allow" switches it on and
// the row then says so.
#include "Harness.h"
#include "platform/linux/system/DesktopPermissions.h"
#include "ui/views/PermissionView.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPushButton>
#include <QTest>

namespace {

// True when the bus answers with a normal reply; an error reply gives false. The property call
// takes its value as a variant, hence the QDBusVariant around the bool: a bare one would send the
// signature "ssb" instead of "ssv".
bool setBusAccessibility(bool on) {
    auto message = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                  "org.freedesktop.DBus.Properties", "Set");
    message << "org.a11y.Status"
            << "IsEnabled" << QVariant::fromValue(QDBusVariant(on));
    return QDBusConnection::sessionBus().call(message).type() == QDBusMessage::ReplyMessage;
}

} // namespace

class PermissionViewTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after a failed case as well, so the session's switch is not left on.
    void cleanup() { setBusAccessibility(false); }

    void allowSwitchesTheBusOn() {
        // A known start: with the switch already on, the row would not offer "Allow".
        QVERIFY(setBusAccessibility(false));
        Harness h;
        // Uses the desktop's permissions in the studio, so the click below acts on the session
        // bus.
        h.make(
            [](StudioSetup& setup) { setup.permissions = std::make_unique<DesktopPermissions>(); });
        h.change([](Preferences& prefs) { prefs.language = "en"; });
        PermissionView view(*h.studio);
        view.show();
        auto* allow = view.findChild<QPushButton*>("accessibilityPermissionAllow");
        auto* allowed = view.findChild<QWidget*>("accessibilityPermissionAllowed");
        QVERIFY(allow && allowed);
        QVERIFY(allow->isVisible());
        QVERIFY(!allowed->isVisible());

        allow->click();
        // Checked without waiting: the row has to change within the click itself.
        QVERIFY(!allow->isVisible());
        QVERIFY(allowed->isVisible());
        QCOMPARE(allowed->accessibleName(), "Accessibility: Allowed");

        // Switched off elsewhere: the next revision (the window activated) shows it.
        QVERIFY(setBusAccessibility(false));
        h.studio->setPermissionRevision(h.studio->permissionRevision() + 1);
        QVERIFY(allow->isVisible());
    }
};

QTEST_MAIN(PermissionViewTest)
#include "tst_permission_view.moc"
