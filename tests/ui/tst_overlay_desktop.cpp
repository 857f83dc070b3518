// The recording overlay on a real X server managed by openbox: on every workspace, above the
// application being dictated into, never focused, also when shown again; and following the
// desktop's reduced-motion and contrast preferences while it runs.
#include "Desktop.h"
#include "ui/overlay/HudView.h"
#include "ui/overlay/OverlayPanel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QProcess>
#include <QTest>
#include <QWindow>

#include "platform/linux/x11/XSupport.h"
#include <X11/Xatom.h>

#include <algorithm>
#include <csignal>

using Groups = QMap<QString, QVariantMap>;

namespace {

Display* display() {
    return Desktop::display();
}

Window root() {
    return DefaultRootWindow(display());
}

// Reads a property that holds a list of atoms, such as _NET_WM_STATE, as readable names.
// XGetAtomName allocates each name, so XData holds it until it has been copied.
QStringList atomNames(unsigned long window, const char* property) {
    QStringList names;
    for (unsigned long item : longProperty(display(), window, property, XA_ATOM)) {
        const XData<char> name(XGetAtomName(display(), item));
        names << QString::fromLatin1(name.get());
    }
    return names;
}

// IsViewable needs the window and all its ancestors to be mapped, so a window hidden on another
// workspace does not count. A failed query counts as not viewable.
bool viewable(unsigned long window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display(), window, &attributes) &&
           attributes.map_state == IsViewable;
}

// Without the property the result is the largest number, which matches no desktop that
// switchDesktop waits for.
unsigned long currentDesktop() {
    const auto items = longProperty(display(), root(), "_NET_CURRENT_DESKTOP", XA_CARDINAL);
    return items.empty() ? ~0ul : items.front();
}

unsigned long inputFocus() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display(), &focus, &revert);
    return focus;
}

// The list runs from bottom to top, so a larger index is higher: in {5, 9}, window 9 has index 1.
// A window that is not listed gets the list's length.
qsizetype stackingIndex(unsigned long window) {
    const auto order = longProperty(display(), root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    return std::find(order.begin(), order.end(), window) - order.begin();
}

// Returns once the window manager has handled everything sent before: it answers a request for
// a new window's frame extents only after the requests ahead of it.
bool settle() {
    // The probe is never mapped. It only gives the window manager something to write the answer
    // on.
    const Window probe = XCreateSimpleWindow(display(), root(), 0, 0, 1, 1, 0, 0, 0);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = probe;
    event.xclient.message_type = atom(display(), "_NET_REQUEST_FRAME_EXTENTS");
    event.xclient.format = 32;
    // Requests to the window manager go to the root window with these two masks, which is how the
    // manager receives them.
    XSendEvent(display(), root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // Xlib buffers requests, so without the flush the manager might not see this one while the
    // test waits.
    XFlush(display());
    const bool answered = QTest::qWaitFor(
        [&] { return !longProperty(display(), probe, "_NET_FRAME_EXTENTS", XA_CARDINAL).empty(); });
    XDestroyWindow(display(), probe);
    XFlush(display());
    return answered;
}

// Holds a process still while it lives.
class Paused {
public:
    // SIGSTOP cannot be caught or ignored. The destructor sends SIGCONT on every way out of the
    // scope, also when a failed check returns early. Copying is ruled out because the first copy
    // to go would wake the process too soon.
    explicit Paused(pid_t pid) : m_pid(pid) { kill(m_pid, SIGSTOP); }
    ~Paused() { kill(m_pid, SIGCONT); }
    Paused(const Paused&) = delete;
    Paused& operator=(const Paused&) = delete;

private:
    pid_t m_pid;
};

// As a pager (or `xdotool set_desktop`) asks.
bool switchDesktop(unsigned long desktop) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = root();
    event.xclient.message_type = atom(display(), "_NET_CURRENT_DESKTOP");
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(desktop);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display(), root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display());
    // The desktop number alone does not show that windows have been mapped, unmapped and focused
    // to match, so settle() waits for the manager to finish with the request.
    return QTest::qWaitFor([&] { return currentDesktop() == desktop; }) && settle();
}

} // namespace

// Stands in for the desktop's Settings portal on a connection of its own: answers ReadAll with
// the settings it holds and announces each change.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    static constexpr const char* service = "org.freedesktop.portal.Desktop";
    static constexpr const char* path = "/org/freedesktop/portal/desktop";

    // A named connection of its own makes the portal a separate peer on the session bus, so calls
    // and signals really travel over the bus.
    FakePortal() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "portal")) {}
    // Name, object and connection are all given up, so that the next test can register the same
    // ones and a test without a portal finds none.
    ~FakePortal() override {
        m_bus.unregisterService(service);
        m_bus.unregisterObject(path);
        QDBusConnection::disconnectFromBus("portal");
    }

    bool start() {
        // The object comes before the service name: whoever sees the name appear can call ReadAll
        // at once.
        return m_bus.registerObject(path, this, QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(service);
    }

    // Stores a value without announcing it, for what the portal should hold before anyone asks.
    void set(const QString& group, const QString& key, const QVariant& value) {
        m_settings[group][key] = value;
    }

    void change(const QString& group, const QString& key, const QVariant& value) {
        set(group, key, value);
        QDBusMessage signal =
            QDBusMessage::createSignal(path, "org.freedesktop.portal.Settings", "SettingChanged");
        // The signal carries two strings and a variant, so the value is wrapped in QDBusVariant.
        // Passed bare, it would go out as its own type and change the signature.
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        m_bus.send(signal);
    }

public slots:
    // Called over D-Bus through ExportAllSlots. Group names are matched literally, and a group
    // with no settings is left out of the answer.
    Groups ReadAll(const QStringList& groups) {
        Groups found;
        for (const QString& group : groups)
            if (m_settings.contains(group))
                found.insert(group, m_settings.value(group));
        return found;
    }

private:
    QDBusConnection m_bus;
    Groups m_settings;
};

class OverlayDesktopTest : public QObject {
    Q_OBJECT

    QProcess m_xterm;
    // The xterm's window, found once in initTestCase. It plays the application being dictated
    // into.
    unsigned long m_target = 0;

private slots:
    void initTestCase() {
        // D-Bus can carry the nested map returned by ReadAll only once its type is registered.
        qDBusRegisterMetaType<Groups>();
        // The window manager may still be starting. Two desktops are needed because the workspace
        // test switches between 0 and 1.
        QTRY_VERIFY([] {
            const auto count =
                longProperty(display(), root(), "_NET_NUMBER_OF_DESKTOPS", XA_CARDINAL);
            return !count.empty() && count.front() >= 2;
        }());
        m_xterm.start("xterm", {});
        QVERIFY(m_xterm.waitForStarted());
        m_target = Desktop::windowOfProcess(m_xterm.processId(), 30000);
        QVERIFY(m_target);
        // The tests expect to find this window active and focused before an overlay appears.
        QVERIFY(Desktop::activate(m_target));
    }

    void cleanupTestCase() {
        m_xterm.kill();
        m_xterm.waitForFinished();
    }

    // Shown, then hidden and at once shown again, as when a dictation is cancelled and the next
    // one starts. A busy window manager (held still here) handles the hiding only after the
    // second showing has begun, and forgets what the window asked for when it was hidden.
    void onEveryWorkspaceAboveTheTargetWithoutFocus() {
        OverlayPanel panel;
        // winId() creates the native window before it is shown, and both rounds go on using this
        // id.
        const unsigned long window = panel.winId();
        const auto manager = longProperty(display(), root(), "_OPENBOX_PID", XA_CARDINAL);
        QCOMPARE(manager.size(), 1u);
        const pid_t openbox = pid_t(manager.front());
        for (int round = 1; round <= 2; ++round) {
            if (round == 1) {
                panel.show();
            } else {
                // Lives to the end of this block, so both requests below are waiting when openbox
                // is resumed.
                const Paused busy(openbox);
                panel.hide();
                panel.show();
            }
            QTRY_VERIFY(viewable(window));
            // Being viewable does not mean that the manager has recorded the desktop and the
            // states read next.
            QVERIFY(settle());

            // As the window manager records them. openbox has no sticky state: a window on every
            // desktop has desktop 0xFFFFFFFF.
            const auto desktop = longProperty(display(), window, "_NET_WM_DESKTOP", XA_CARDINAL);
            QCOMPARE(desktop.size(), 1u);
            QCOMPARE(quint32(desktop.front()), 0xFFFFFFFFu); // Xlib widens it to a long
            const QStringList states = atomNames(window, "_NET_WM_STATE");
            for (const char* state :
                 {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
                QVERIFY2(states.contains(state), qPrintable(states.join(' ')));
            QVERIFY(stackingIndex(window) > stackingIndex(m_target));
            QCOMPARE(Desktop::activeWindow(), m_target);
            // Asks the X server itself, in addition to the active window compared above.
            QCOMPARE(inputFocus(), m_target);

            QVERIFY(switchDesktop(1));
            QVERIFY(!viewable(m_target)); // the switch happened
            QVERIFY(viewable(window));
            QVERIFY(Desktop::activeWindow() != window);
            QVERIFY(inputFocus() != window);

            // Returning to the first desktop must bring the target back as the active window,
            // which is also where the next round starts.
            QVERIFY(switchDesktop(0));
            QVERIFY(viewable(window));
            QCOMPARE(Desktop::activeWindow(), m_target);
            QVERIFY(!panel.windowHandle()->isActive());
        }
    }

    // The on column holds the value that turns the preference on, which is not always a true one:
    // switching GNOME animations off means reduced motion. The motion column tells which of the
    // two preferences the row is about.
    void followsThePortalWhileShown_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("on");
        QTest::addColumn<QVariant>("off");
        QTest::addColumn<bool>("motion"); // or contrast

        QTest::newRow("GNOME animations")
            << "org.gnome.desktop.interface"
            << "enable-animations" << QVariant(false) << QVariant(true) << true;
        QTest::newRow("portal reduced motion")
            << "org.freedesktop.appearance"
            << "reduced-motion" << QVariant(1u) << QVariant(0u) << true;
        // Sent as text. A factor of 0 leaves no animation and counts as reduced motion, while 0.5
        // only shortens it and does not.
        QTest::newRow("KDE animation speed")
            << "org.kde.kdeglobals.KDE"
            << "AnimationDurationFactor" << QVariant("0") << QVariant("0.5") << true;
        QTest::newRow("GNOME high contrast")
            << "org.gnome.desktop.a11y.interface"
            << "high-contrast" << QVariant(true) << QVariant(false) << false;
        QTest::newRow("portal contrast") << "org.freedesktop.appearance"
                                         << "contrast" << QVariant(1u) << QVariant(0u) << false;
    }

    void followsThePortalWhileShown() {
        QFETCH(QString, group);
        QFETCH(QString, key);
        QFETCH(QVariant, on);
        QFETCH(QVariant, off);
        QFETCH(bool, motion);
        FakePortal portal;
        // Set before the portal starts and never announced, so the panel can learn it only by
        // asking.
        portal.set(group, key, on);
        QVERIFY(portal.start());

        OverlayPanel panel;
        panel.show();
        HudView* hud = panel.hud();
        const auto preference = [&] { return motion ? hud->reduceMotion() : hud->opaque(); };
        // The preference that the row does not touch, to catch a setting that is taken for the
        // wrong one.
        const auto other = [&] { return motion ? hud->opaque() : hud->reduceMotion(); };
        QTRY_VERIFY(preference()); // read at the start
        QVERIFY(!other());

        portal.change(group, key, off);
        QTRY_VERIFY(!preference());
        // Switching it on again shows that the panel keeps listening after the first change.
        portal.change(group, key, on);
        QTRY_VERIFY(preference());
        QVERIFY(!other());
    }

    void aPortalStartedLaterIsRead() {
        OverlayPanel panel;
        panel.show();
        // The panel is already running when the service name appears. As no change is announced,
        // it has to notice the new service and call ReadAll.
        FakePortal portal;
        portal.set("org.freedesktop.appearance", "contrast", 1u);
        QVERIFY(portal.start());
        QTRY_VERIFY(panel.hud()->opaque());
        QVERIFY(!panel.hud()->reduceMotion());
    }

    void withoutPortalGnomeSettingsAreRead() {
        const QStringList key{"org.gnome.desktop.interface", "enable-animations"};
        // Runs "gsettings set org.gnome.desktop.interface enable-animations false" and expects
        // exit code 0. It comes before the panel, which must find the value when it starts.
        QCOMPARE(QProcess::execute("gsettings", QStringList{"set"} + key + QStringList{"false"}),
                 0);
        OverlayPanel panel;
        // The panel is not shown here, so reading the preference must not depend on showing it.
        QTRY_VERIFY(panel.hud()->reduceMotion());
        QVERIFY(!panel.hud()->opaque());
        // Puts the default back, because the setting outlives this test.
        QCOMPARE(QProcess::execute("gsettings", QStringList{"reset"} + key), 0);
    }
};

QTEST_MAIN(OverlayDesktopTest)
#include "tst_overlay_desktop.moc"
