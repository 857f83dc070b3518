#pragma once

#include "platform/linux/wayland/ShmBuffer.h"
#include "platform/linux/wayland/WaylandConnection.h"

#include <QImage>
#include <QSize>

#include <array>
#include <memory>

namespace Wayland {

// A surface on the compositor's overlay layer, centred at the bottom of the output the user
// works on: it never takes the keyboard focus and its empty input region lets every click
// through to the window below. Its content is whatever image it is given.
class LayerSurface {
public:
    // Nothing when there is no compositor or it offers no layer shell.
    static std::unique_ptr<LayerSurface> create(QSize size, int bottomMargin);
    ~LayerSurface();
    LayerSurface(const LayerSurface&) = delete;
    LayerSurface& operator=(const LayerSurface&) = delete;

    QSize size() const { return m_size; }
    // Maps the surface; the first frame shows once the compositor has configured it.
    void show();
    void hide();
    bool isShown() const { return m_surface != nullptr; }
    // Whether the compositor has configured the shown surface (and shows its frames).
    bool isConfigured() const { return m_configured; }
    // The next content, of size() in device-independent pixels; a frame with a device pixel
    // ratio of 2 is shown at twice the resolution on outputs scaled so. Shown at once, or as
    // soon as a buffer is free.
    void present(const QImage& frame);

private:
    LayerSurface(Connection& connection, QSize size, int bottomMargin);
    void commitPending();
    static void configure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t width,
                          uint32_t height);
    static void closed(void* data, zwlr_layer_surface_v1*);

    Connection& m_connection;
    QSize m_size;
    int m_bottomMargin;
    Owned<wl_surface> m_surface;
    Owned<zwlr_layer_surface_v1> m_layer;
    std::array<std::unique_ptr<ShmBuffer>, 2> m_buffers;
    QImage m_pending;
    bool m_configured = false;
};

} // namespace Wayland
