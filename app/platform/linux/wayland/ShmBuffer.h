#pragma once

#include "platform/linux/wayland/WaylandHandles.h"

#include <QImage>

#include <functional>
#include <memory>

namespace Wayland {

// One frame's pixels in memory shared with the compositor: a QImage to paint into and the
// wl_buffer that shows it. The compositor reads it until it releases the buffer.
class ShmBuffer {
public:
    // Nothing when the memory cannot be had.
    static std::unique_ptr<ShmBuffer> create(wl_shm* shm, QSize size);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    QImage& image() { return m_image; }
    wl_buffer* buffer() const { return m_buffer.get(); }
    // Attached and not yet released: its pixels must not change.
    bool busy() const { return m_busy; }
    void setBusy() { m_busy = true; }
    // Called when the compositor gives the buffer back.
    void onRelease(std::function<void()> released) { m_onRelease = std::move(released); }

private:
    ShmBuffer(void* memory, std::size_t bytes, QSize size, Owned<wl_buffer> buffer);
    static void released(void* data, wl_buffer*);

    void* m_memory;
    std::size_t m_bytes;
    QImage m_image;
    Owned<wl_buffer> m_buffer;
    bool m_busy = false;
    std::function<void()> m_onRelease;
};

} // namespace Wayland
