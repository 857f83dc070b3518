#pragma once

#include "platform/RecordingPanel.h"
#include "ui/overlay/HudView.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>

class DesktopSettings;
namespace Wayland {
class LayerSurface;
}

// The overlay on Wayland, where a Qt window would be placed and focused like any other: the same
// HudView as on X11, never shown as a window of its own, painted into a layer-shell surface of
// our own that keeps away from the keyboard and lets clicks through.
class LayerOverlay : public QWidget, public RecordingPanel {
    Q_OBJECT
public:
    // Nothing when the compositor offers no layer shell.
    static std::unique_ptr<LayerOverlay> create();
    ~LayerOverlay() override;

    HudView* hud() const { return m_hud; }
    // The frame last given to the surface.
    QImage frame() const { return m_frame; }
    // Whether the compositor shows the surface.
    bool onScreen() const;
    // Device pixels per pixel of the frames: that of the finest screen, rounded up.
    static int scale();

    void show() override;
    void hide() override;

private:
    explicit LayerOverlay(std::unique_ptr<Wayland::LayerSurface> surface);
    void paintFrame();

    std::unique_ptr<Wayland::LayerSurface> m_surface;
    HudView* m_hud;
    DesktopSettings* m_desktop;
    QTimer m_frames;
    QImage m_frame;
};
