// The overlay on Wayland: Parlino's HUD painted into its layer-shell surface exactly as the X11
// overlay paints it, while Qt itself maps no window for it.
#include "ui/overlay/HudView.h"
#include "ui/overlay/LayerOverlay.h"
#include "ui/overlay/OverlayPanel.h"

#include <QApplication>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QWindow>

namespace {

// The HUD on its own, as the X11 overlay's window holds it, at a device pixel ratio.
QImage paintedAlone(const HudView::State& state, int ratio = 1) {
    HudView hud;
    hud.resize(OverlayPanel::panelSize);
    hud.setState(state);
    QImage image(OverlayPanel::panelSize * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    hud.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

class LayerOverlayTest : public QObject {
    Q_OBJECT
private slots:
    void paintsTheHudIntoItsSurface_data() {
        QTest::addColumn<HudView::State>("state");
        QTest::newRow("message") << HudView::State{HudView::Mode::idle, "Text inserted.", 0, 0};
        QTest::newRow("recording")
            << HudView::State{HudView::Mode::recording, "Recording", 0.6, 2.5};
    }
    void paintsTheHudIntoItsSurface() {
        QFETCH(HudView::State, state);
        QCOMPARE(QGuiApplication::platformName(), QString("wayland"));
        const auto overlay = LayerOverlay::create();
        QVERIFY(overlay);
        overlay->hud()->setState(state);
        overlay->show();
        QVERIFY(QTest::qWaitFor([&] { return overlay->onScreen(); }, 5000));
        const QImage expected = paintedAlone(state);
        QVERIFY(QTest::qWaitFor([&] { return overlay->frame() == expected; }, 5000));
        // Qt mapped nothing of its own: no window of the overlay is exposed.
        QVERIFY(!overlay->windowHandle() || !overlay->windowHandle()->isExposed());
        overlay->hide();
        QVERIFY(!overlay->onScreen());
    }

    // On an output scaled by 2 the frames have twice the pixels, drawn as finely as the HUD
    // paints itself there, instead of being blown up from a small frame.
    void sharpOnAScaledOutput() {
        if (!qEnvironmentVariableIsSet("SWAYSOCK"))
            QSKIP("the output's scale is set through sway's IPC");
        const auto scaleOutputs = [](const char* factor) {
            QProcess swaymsg;
            swaymsg.start("swaymsg", {"output", "*", "scale", factor});
            return swaymsg.waitForFinished() && swaymsg.exitCode() == 0;
        };
        QVERIFY(scaleOutputs("2"));
        const auto restore = qScopeGuard([&] { scaleOutputs("1"); });
        QVERIFY(QTest::qWaitFor([] { return LayerOverlay::scale() == 2; }, 5000));
        const HudView::State state{HudView::Mode::idle, "Text inserted.", 0, 0};
        const auto overlay = LayerOverlay::create();
        QVERIFY(overlay);
        overlay->hud()->setState(state);
        overlay->show();
        QVERIFY(QTest::qWaitFor([&] { return overlay->onScreen(); }, 5000));
        const QImage expected = paintedAlone(state, 2);
        QVERIFY(QTest::qWaitFor([&] { return overlay->frame() == expected; }, 5000));
        QCOMPARE(overlay->frame().size(), OverlayPanel::panelSize * 2);
        overlay->hide();
    }
};

QTEST_MAIN(LayerOverlayTest)
#include "tst_layer_overlay.moc"
