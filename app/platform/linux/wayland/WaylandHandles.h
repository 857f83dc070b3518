#pragma once

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>
// The generated C header names a parameter "namespace".
#define namespace name_space
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

#include <memory>

#include <unistd.h>

// Owners for the handles of our own Wayland client: each proxy is destroyed with the request
// its protocol names, once.
namespace Wayland {

struct Release {
    void operator()(wl_display* display) const { wl_display_disconnect(display); }
    void operator()(wl_registry* proxy) const { wl_registry_destroy(proxy); }
    void operator()(wl_compositor* proxy) const { wl_compositor_destroy(proxy); }
    void operator()(wl_shm* proxy) const { wl_shm_destroy(proxy); }
    void operator()(wl_shm_pool* proxy) const { wl_shm_pool_destroy(proxy); }
    void operator()(wl_buffer* proxy) const { wl_buffer_destroy(proxy); }
    void operator()(wl_seat* proxy) const { wl_seat_destroy(proxy); }
    void operator()(wl_keyboard* proxy) const { wl_keyboard_destroy(proxy); }
    void operator()(wl_surface* proxy) const { wl_surface_destroy(proxy); }
    void operator()(wl_region* proxy) const { wl_region_destroy(proxy); }
    void operator()(wl_callback* proxy) const { wl_callback_destroy(proxy); }
    // Its destructor request is newer than some compositors' version: forgotten, not destroyed.
    void operator()(zwlr_layer_shell_v1* proxy) const {
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(proxy));
    }
    void operator()(zwlr_layer_surface_v1* proxy) const { zwlr_layer_surface_v1_destroy(proxy); }
    void operator()(zwlr_data_control_manager_v1* proxy) const {
        zwlr_data_control_manager_v1_destroy(proxy);
    }
    void operator()(zwlr_data_control_device_v1* proxy) const {
        zwlr_data_control_device_v1_destroy(proxy);
    }
    void operator()(zwlr_data_control_source_v1* proxy) const {
        zwlr_data_control_source_v1_destroy(proxy);
    }
    void operator()(zwlr_data_control_offer_v1* proxy) const {
        zwlr_data_control_offer_v1_destroy(proxy);
    }
    void operator()(zwp_virtual_keyboard_manager_v1* proxy) const {
        zwp_virtual_keyboard_manager_v1_destroy(proxy);
    }
    void operator()(zwp_virtual_keyboard_v1* proxy) const {
        zwp_virtual_keyboard_v1_destroy(proxy);
    }
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};

// A proxy (or the display, or an xkb object) released as its protocol says.
template <class T> using Owned = std::unique_ptr<T, Release>;

// A file descriptor closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

} // namespace Wayland
