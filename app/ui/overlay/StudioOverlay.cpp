/*
 * Builds the overlay panel and binds its HudView to the Studio. The factory picks the panel, then
 * drawController() copies the Studio's values into the view on each connected signal and routes
 * the view's cancel request back. Both panel kinds share that one binding.
 */
#include "ui/overlay/StudioOverlay.h"

#include "studio/Studio.h"
#include "ui/overlay/LayerOverlay.h"
#include "ui/overlay/OverlayPanel.h"

#include <QGuiApplication>

namespace {

void drawController(HudView* hud, Studio& studio) {
    const auto refresh = [hud, &studio] {
        HudView::State state;
        // A phase other than recording and idle, including one added later, shows as processing.
        switch (studio.phase()) {
        case Phase::recording:
            state.mode = HudView::Mode::recording;
            break;
        case Phase::idle:
            state.mode = HudView::Mode::idle;
            break;
        default:
            state.mode = HudView::Mode::processing;
            break;
        }
        // At idle there is no step to name, so the message takes its place.
        state.text = studio.phase() == Phase::idle ? studio.message() : studio.phaseName();
        state.meter = studio.meter();
        state.elapsed = studio.elapsed();
        hud->setState(state);
        hud->setCloseLabel(studio.text("Dismiss or cancel", "Zavřít nebo zrušit"));
    };
    // With hud as the context object, refresh is not called after the view is gone.
    for (auto changed : {&Studio::phaseChanged, &Studio::messageChanged, &Studio::meterChanged,
                         &Studio::elapsedChanged, &Studio::phaseNameChanged, &Studio::prefsChanged})
        QObject::connect(&studio, changed, hud, refresh);
    QObject::connect(hud, &HudView::cancelRequested, &studio, &Studio::cancel);
    refresh();
}

} // namespace

std::unique_ptr<RecordingPanel> makeStudioOverlay(Studio& studio) {
    // On Wayland a window of Qt's own would be placed, and focused, like any other.
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        // A null layer falls through to the ordinary panel.
        if (auto layer = LayerOverlay::create()) {
            drawController(layer->hud(), studio);
            return layer;
        }
    }
    auto panel = std::make_unique<OverlayPanel>();
    drawController(panel->hud(), studio);
    return panel;
}
