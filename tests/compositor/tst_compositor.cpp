// Our own Wayland clients against a real compositor (KWin or sway, from
// scripts/with-wayland-desktop): the clipboard as other clients see it, and the paste keys as a
// Wayland application without accessibility receives them.
#include "TestPointer.h"
#include "WaylandTarget.h"

#include "platform/linux/wayland/DataControlClipboard.h"
#include "platform/linux/wayland/LayerSurface.h"
#include "platform/linux/wayland/PasteKeysWayland.h"
#include "platform/linux/wayland/SeatKeymap.h"
#include "platform/linux/wayland/WaylandConnection.h"

#include <linux/input-event-codes.h>

#include <QImage>
#include <QProcess>
#include <QTest>

using Wayland::DataControlClipboard;

namespace {

// What another client reads from the clipboard. This process serves it meanwhile.
QString pastedElsewhere() {
    QProcess paste;
    paste.start("wl-paste", {"--no-newline"});
    if (!QTest::qWaitFor([&] { return paste.state() == QProcess::NotRunning; }, 5000))
        return QStringLiteral("<wl-paste did not finish>");
    return QString::fromUtf8(paste.readAllStandardOutput());
}

// The session's output is 1280×800: a surface of this size 40 px above its bottom edge, centred,
// covers this point.
constexpr QSize overlaySize{380, 76};
constexpr int overlayMargin = 40;
constexpr QPoint overlayCentre{640, 800 - overlayMargin - overlaySize.height() / 2};

// The colour on the screen at a point (sway's output, through grim).
std::optional<QColor> screenColour(QPoint point) {
    QProcess grim;
    grim.start("grim", {"-g", QStringLiteral("%1,%2 1x1").arg(point.x()).arg(point.y()), "-"});
    if (!QTest::qWaitFor([&] { return grim.state() == QProcess::NotRunning; }, 5000))
        return std::nullopt;
    const QImage shot = QImage::fromData(grim.readAllStandardOutput());
    return shot.isNull() ? std::nullopt : std::optional<QColor>(shot.pixelColor(0, 0));
}

bool copiedElsewhere(const QString& text) {
    // wl-copy stays behind to serve the selection until another client takes it.
    return QProcess::execute("wl-copy", {text}) == 0;
}

} // namespace

class CompositorClients : public QObject {
    Q_OBJECT
    std::unique_ptr<TestPointer> m_pointer;

private slots:
    void initTestCase() {
        QVERIFY2(Wayland::Connection::instance(), "no connection to the compositor");
        QVERIFY2(DataControlClipboard::instance(), "the compositor offers no data-control");
        QVERIFY2(PasteKeysWayland::available(), "no way to send keys on this compositor");
        m_pointer = TestPointer::create();
    }

    void clipboardServesOtherClients_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "Hello from Parlino";
        QTest::newRow("Czech") << "Příliš žluťoučký kůň úpěl ďábelské ódy";
        QTest::newRow("lines") << "first line\nsecond line\n";
        QTest::newRow("long") << QString("dictation ").repeated(20000);
    }
    void clipboardServesOtherClients() {
        QFETCH(QString, text);
        DataControlClipboard& clipboard = *DataControlClipboard::instance();
        QVERIFY(clipboard.setText(text));
        QVERIFY(clipboard.ownsSelection());
        QCOMPARE(pastedElsewhere(), text);
        // Served again for every reader.
        QCOMPARE(pastedElsewhere(), text);
    }

    // Another client's copy replaces ours and is read back; ours can then take its place again.
    void clipboardFollowsOtherClients() {
        DataControlClipboard& clipboard = *DataControlClipboard::instance();
        QVERIFY(clipboard.setText("ours"));
        QVERIFY(copiedElsewhere("theirs: čeština"));
        QVERIFY(QTest::qWaitFor([&] { return !clipboard.ownsSelection(); }, 5000));
        QCOMPARE(clipboard.text(), std::optional<QString>("theirs: čeština"));
        QVERIFY(clipboard.setText("ours again"));
        QCOMPARE(pastedElsewhere(), QString("ours again"));
        QCOMPARE(clipboard.text(), std::optional<QString>("ours again"));
    }

    // The session's layout is the default "us": the keys are where a QWERTY keyboard has them.
    void seatKeymapFindsTheKeys() {
        QCOMPARE(SeatKeymap::evdevCodeOf(XKB_KEY_v), std::optional<uint32_t>(KEY_V));
        QCOMPARE(SeatKeymap::evdevCodeOf(XKB_KEY_Insert), std::optional<uint32_t>(KEY_INSERT));
    }

    void pasteReachesFieldWithoutAccessibility_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<Insertion::PasteChord>("chord");
        QTest::newRow("line, Ctrl+V") << "line" << Insertion::PasteChord::ctrlV;
        QTest::newRow("text, Ctrl+V") << "text" << Insertion::PasteChord::ctrlV;
        QTest::newRow("line, Shift+Insert") << "line" << Insertion::PasteChord::shiftInsert;
    }
    void pasteReachesFieldWithoutAccessibility() {
        QFETCH(QString, field);
        QFETCH(Insertion::PasteChord, chord);
        WaylandTarget target;
        QVERIFY(target.start());
        QVERIFY(target.focus(field));
        const QString text = QStringLiteral("Vloženo klávesami %1").arg(QTest::currentDataTag());
        QVERIFY(DataControlClipboard::instance()->setText(text));
        QVERIFY(PasteKeysWayland::send(chord));
        QVERIFY2(target.waitForField(field, text), qPrintable(target.field(field)));
    }

    // The overlay shows above the focused window, which keeps the keyboard and gets the clicks.
    void overlayLeavesKeysAndClicksToTheWindowBelow() {
        WaylandTarget target;
        QVERIFY(target.start());
        // sway tiles the only window over the whole output; KWin places it.
        if (!qEnvironmentVariableIsSet("SWAYSOCK"))
            QVERIFY(target.maximize());
        QVERIFY(target.focus("line"));

        const auto overlay = Wayland::LayerSurface::create(overlaySize, overlayMargin);
        QVERIFY(overlay);
        QImage frame(overlaySize, QImage::Format_ARGB32_Premultiplied);
        frame.fill(QColor(255, 0, 255));
        overlay->show();
        overlay->present(frame);
        QVERIFY(QTest::qWaitFor([&] { return overlay->isConfigured(); }, 5000));
        // Only sway lets any client take a screenshot.
        if (qEnvironmentVariableIsSet("SWAYSOCK"))
            QVERIFY(QTest::qWaitFor(
                [&] { return screenColour(overlayCentre) == QColor(255, 0, 255); }, 5000));

        QVERIFY(DataControlClipboard::instance()->setText("typed under the overlay"));
        QVERIFY(PasteKeysWayland::send(Insertion::PasteChord::ctrlV));
        QVERIFY(target.waitForField("line", "typed under the overlay"));

        if (!m_pointer)
            QSKIP("no test mouse on this compositor: clicks through the overlay are checked on "
                  "sway");
        // The text edit fills the window's middle, under the overlay.
        QVERIFY(m_pointer->click(overlayCentre));
        QVERIFY(target.waitForFocus("text"));
        QVERIFY(overlay->isShown());
    }
};

QTEST_GUILESS_MAIN(CompositorClients)
#include "tst_compositor.moc"
