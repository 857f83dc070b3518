/*
 * Checks the overlay's arithmetic and its widgets without a window manager. Bar heights and panel
 * position come from static functions and are compared as numbers. The rest hands a HudView a
 * complete state through setState, then looks up its child widgets by type or object name and
 * reads what they show. Pictures are written only when PARLINO_SCREENSHOTS names a directory.
 */
#include "ui/overlay/HudView.h"
#include "ui/overlay/LevelBars.h"
#include "ui/overlay/OverlayPanel.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace {
// Writes a picture of the widget for a person to look at; tests do not compare pixels.
void screenshot(QWidget& widget, const QString& name) {
    const QString dir = qEnvironmentVariable("PARLINO_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    widget.grab().save(dir + "/" + name + ".png");
}
} // namespace

class OverlayTest : public QObject {
    Q_OBJECT

private slots:
    void barsFollowLevelAndMotionSetting() {
        const auto still = LevelBars::heights(0.5, 1.3, true);
        QVERIFY(std::all_of(still.begin(), still.end(), [&](double h) { return h == still[0]; }));
        // With motion reduced, the height depends on the level alone: 0.5 * 12 + 3 = 9.
        QCOMPARE(still[0], 0.5 * 12 + 3);

        const auto moving = LevelBars::heights(0.5, 1.3, false);
        // A ripple: the bars are not all one height.
        QVERIFY(
            std::any_of(moving.begin(), moving.end(), [&](double h) { return h != moving[0]; }));
        QVERIFY(LevelBars::heights(0.5, 1.4, false) != moving); // changes over time

        for (bool reduce : {true, false}) {
            for (double h : LevelBars::heights(0, 7.7, reduce))
                QCOMPARE(h, 3.0); // silence is a row of dots
            // Full level stays within these bounds with and without the ripple; the still height
            // is 1 * 12 + 3 = 15.
            for (double h : LevelBars::heights(1, 0.25, reduce))
                QVERIFY(h >= 11 && h <= 25);
        }
    }

    void panelSitsAboveTheBottomOfTheWorkArea() {
        // Centred: (1280 - 380) / 2 = 450. The top edge lies 28 above the bottom edge, less the
        // panel's height of 76, at 696.
        QCOMPARE(OverlayPanel::placement(QRect(0, 0, 1280, 800)), QPoint(450, 800 - 28 - 76));
        // A second screen to the right, with a panel at its bottom edge
        QCOMPARE(OverlayPanel::placement(QRect(1280, 0, 1920, 1040)),
                 QPoint(1280 + 960 - 190, 1040 - 28 - 76));
    }

    void modesShowTheirParts() {
        OverlayPanel panel;
        // Child widgets report isVisible() only while their window is shown.
        panel.show();
        HudView* hud = panel.hud();
        auto* text = hud->findChild<QLabel*>("hudText");
        QVERIFY(text);

        hud->setState({HudView::Mode::recording, "Recording", 0.7, 2.0});
        QVERIFY(hud->findChild<LevelBars*>()->isVisible());
        screenshot(panel, "overlay-recording");

        hud->setState({HudView::Mode::processing, "Transcribing", 0, 0});
        QVERIFY(!hud->findChild<LevelBars*>()->isVisible());
        QCOMPARE(text->text(), "Transcribing");
        screenshot(panel, "overlay-processing");

        // 420 characters, far more than three lines hold.
        const QString longMessage = QString("The provider could not be reached. ").repeated(12);
        hud->setState({HudView::Mode::idle, longMessage, 0, 0});
        const QFontMetrics metrics(text->font());
        // Wraps the shown text again in the label's own font and width, with ample height, and
        // divides by the line spacing: a height of 51 at a spacing of 17 makes 3 lines.
        const int lines =
            metrics.boundingRect(QRect(0, 0, text->width(), 10000), Qt::TextWordWrap, text->text())
                .height() /
            metrics.lineSpacing();
        QVERIFY2(lines <= 3, qPrintable(QString::number(lines)));
        // The ellipsis proves that the text was cut.
        QVERIFY(text->text().endsWith(QChar(0x2026)));
        QCOMPARE(text->accessibleName(), longMessage); // the whole message stays readable
        screenshot(panel, "overlay-message");
    }

    void closeButtonAsksToCancel() {
        HudView hud;
        QSignalSpy cancelled(&hud, &HudView::cancelRequested);
        auto* close = hud.findChild<QToolButton*>("hudClose");
        QCOMPARE(close->accessibleName(), "Dismiss or cancel");
        // Clicking it must not take the keyboard from the application in use.
        QCOMPARE(close->focusPolicy(), Qt::NoFocus);
        close->click();
        QCOMPARE(cancelled.count(), 1);
    }

    void panelNeverTakesFocus() {
        OverlayPanel panel;
        QVERIFY(panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(panel.testAttribute(Qt::WA_ShowWithoutActivating));
        // The placement numbers above rely on this size.
        QCOMPARE(panel.size(), QSize(380, 76));
    }
};

QTEST_MAIN(OverlayTest)
#include "tst_overlay.moc"
