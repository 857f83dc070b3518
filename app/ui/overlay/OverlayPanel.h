#pragma once

#include "platform/RecordingPanel.h"
#include "ui/overlay/HudView.h"

#include <QWidget>

class DesktopSettings;

// The floating capsule near the bottom of the screen under the mouse. It is a tool window that
// never accepts the keyboard focus, so the application being dictated into keeps it; it shows on
// every workspace, and follows the desktop's reduced-motion and contrast preferences as they
// change.
class OverlayPanel : public QWidget, public RecordingPanel {
    Q_OBJECT
public:
    static constexpr QSize panelSize{380, 76};
    static constexpr int bottomGap = 28;

    explicit OverlayPanel(QWidget* parent = nullptr);

    HudView* hud() const { return m_hud; }

    void show() override;
    void hide() override;

    // Where the panel goes on a screen with the given work area.
    static QPoint placement(const QRect& workArea);

private:
    HudView* m_hud;
    DesktopSettings* m_desktop;
};
