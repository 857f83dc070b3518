// Our own Wayland clients against a real compositor (KWin or sway, from
// scripts/with-wayland-desktop): the clipboard as other clients see it, and the paste keys as a
// Wayland application without accessibility receives them.
#include "WaylandTarget.h"

#include "platform/linux/wayland/DataControlClipboard.h"
#include "platform/linux/wayland/PasteKeysWayland.h"
#include "platform/linux/wayland/WaylandConnection.h"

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

bool copiedElsewhere(const QString& text) {
    // wl-copy stays behind to serve the selection until another client takes it.
    return QProcess::execute("wl-copy", {text}) == 0;
}

} // namespace

class CompositorClients : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(Wayland::Connection::instance(), "no connection to the compositor");
        QVERIFY2(DataControlClipboard::instance(), "the compositor offers no data-control");
        QVERIFY2(PasteKeysWayland::available(), "no way to send keys on this compositor");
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
};

QTEST_GUILESS_MAIN(CompositorClients)
#include "tst_compositor.moc"
