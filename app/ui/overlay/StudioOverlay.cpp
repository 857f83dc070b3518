#include "ui/overlay/StudioOverlay.h"

#include "studio/Studio.h"
#include "ui/overlay/OverlayPanel.h"

std::unique_ptr<RecordingPanel> makeStudioOverlay(Studio& studio) {
    auto panel = std::make_unique<OverlayPanel>();
    HudView* hud = panel->hud();

    const auto refresh = [hud, &studio] {
        HudView::State state;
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
        state.text = studio.phase() == Phase::idle ? studio.message() : studio.phaseName();
        state.meter = studio.meter();
        state.elapsed = studio.elapsed();
        hud->setState(state);
        hud->setCloseLabel(studio.text("Dismiss or cancel", "Zavřít nebo zrušit"));
    };
    for (auto changed : {&Studio::phaseChanged, &Studio::messageChanged, &Studio::meterChanged,
                         &Studio::elapsedChanged, &Studio::phaseNameChanged, &Studio::prefsChanged})
        QObject::connect(&studio, changed, hud, refresh);
    QObject::connect(hud, &HudView::cancelRequested, &studio, &Studio::cancel);
    refresh();
    return panel;
}
