/*
 * Puts QImage frames on an overlay layer surface through two shared-memory buffers. show() creates
 * the surface and commits it without content; the compositor's configure then sets m_configured,
 * and only after that may commitPending() attach a buffer. present() stores the frame in m_pending
 * and tries to commit it, and the same attempt is made on configure and on a buffer's release. A
 * frame that cannot go out yet therefore waits, and a newer one replaces it.
 */
#include "platform/linux/wayland/LayerSurface.h"

#include <QPainter>

#include <algorithm>

namespace Wayland {

std::unique_ptr<LayerSurface> LayerSurface::create(QSize size, int bottomMargin) {
    Connection* connection = Connection::instance();
    if (!connection || !connection->layerShell() || !connection->compositor() || !connection->shm())
        return nullptr;
    return std::unique_ptr<LayerSurface>(new LayerSurface(*connection, size, bottomMargin));
}

LayerSurface::LayerSurface(Connection& connection, QSize size, int bottomMargin)
    : m_connection(connection), m_size(size), m_bottomMargin(bottomMargin) {}

LayerSurface::~LayerSurface() {
    hide();
}

void LayerSurface::show() {
    if (m_surface)
        return;
    // Static because libwayland keeps the pointer to the listener instead of copying it.
    static const zwlr_layer_surface_v1_listener listener = {&LayerSurface::configure,
                                                            &LayerSurface::closed};
    m_surface.reset(wl_compositor_create_surface(m_connection.compositor()));
    m_layer.reset(zwlr_layer_shell_v1_get_layer_surface(m_connection.layerShell(), m_surface.get(),
                                                        nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                        "parlino-overlay"));
    zwlr_layer_surface_v1_add_listener(m_layer.get(), &listener, this);
    zwlr_layer_surface_v1_set_size(m_layer.get(), uint32_t(m_size.width()),
                                   uint32_t(m_size.height()));
    zwlr_layer_surface_v1_set_anchor(m_layer.get(), ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM);
    zwlr_layer_surface_v1_set_margin(m_layer.get(), 0, 0, m_bottomMargin, 0);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        m_layer.get(), ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    // Clicks on an empty input region go to whatever is below.
    const Owned<wl_region> nowhere(wl_compositor_create_region(m_connection.compositor()));
    wl_surface_set_input_region(m_surface.get(), nowhere.get());
    // The first commit has no buffer: the compositor answers with a configure.
    wl_surface_commit(m_surface.get());
    m_connection.flush();
}

void LayerSurface::hide() {
    // The layer role goes before the wl_surface it was given to. m_pending is left alone, so a
    // frame still waiting here appears after the next show().
    m_layer.reset();
    m_surface.reset();
    m_buffers = {};
    m_configured = false;
    m_connection.flush();
}

void LayerSurface::configure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t,
                             uint32_t) {
    auto* self = static_cast<LayerSurface*>(data);
    // The acknowledgement has to reach the compositor before the commit that attaches the first
    // buffer.
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    self->m_configured = true;
    self->commitPending();
}

void LayerSurface::closed(void* data, zwlr_layer_surface_v1*) {
    // The output went away: shown again on the next show().
    static_cast<LayerSurface*>(data)->hide();
}

void LayerSurface::present(const QImage& frame) {
    m_pending = frame;
    commitPending();
}

void LayerSurface::commitPending() {
    if (!m_surface || !m_configured || m_pending.isNull())
        return;
    // A frame of another resolution (the output's scale changed) needs buffers of its size.
    const QSize pixels = m_pending.size();
    for (auto& buffer : m_buffers)
        if (buffer && buffer->image().size() != pixels)
            buffer.reset();
    ShmBuffer* free = nullptr;
    for (auto& buffer : m_buffers) {
        if (!buffer) {
            buffer = ShmBuffer::create(m_connection.shm(), pixels);
            if (buffer)
                buffer->onRelease([this] { commitPending(); });
        }
        if (buffer && !buffer->busy()) {
            free = buffer.get();
            break;
        }
    }
    if (!free)
        return; // the compositor still reads both: shown when it releases one
    QPainter painter(&free->image());
    // Source mode overwrites the buffer's old pixels, alpha included; blending would let the
    // previous frame shine through transparent parts.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    QImage pending = m_pending;
    // With a ratio of 1 the image is copied pixel for pixel; at 2 the painter would draw it at
    // half its size.
    pending.setDevicePixelRatio(1);
    painter.drawImage(0, 0, pending);
    painter.end();
    const int scale = std::max(1, qRound(m_pending.devicePixelRatio()));
    // Emptied so that the next buffer release does not commit the same frame again.
    m_pending = QImage();
    // At a ratio of 2, an 800x200 buffer covers a 400x100 surface. The damage below is in surface
    // coordinates, hence m_size and not the pixel size.
    wl_surface_set_buffer_scale(m_surface.get(), scale);
    wl_surface_attach(m_surface.get(), free->buffer(), 0, 0);
    wl_surface_damage(m_surface.get(), 0, 0, m_size.width(), m_size.height());
    wl_surface_commit(m_surface.get());
    free->setBusy();
    m_connection.flush();
}

} // namespace Wayland
