#pragma once

#include "platform/linux/wayland/WaylandHandles.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace Wayland {

// The process's own connection to the compositor, beside Qt's: Qt's private Wayland headers are
// not packaged, and the protocols below are not Qt's business. Events are dispatched on the
// main thread whenever the socket has data.
class Connection : public QObject {
    Q_OBJECT
public:
    // The shared connection, opened on first use; nullptr when there is no compositor.
    static Connection* instance();

    ~Connection() override;

    wl_display* display() const { return m_display.get(); }
    wl_compositor* compositor() const { return m_compositor.get(); }
    wl_shm* shm() const { return m_shm.get(); }
    wl_seat* seat() const { return m_seat.get(); }
    // WL_SEAT_CAPABILITY_… bits the seat has now.
    uint32_t seatCapabilities() const { return m_seatCapabilities; }
    zwlr_layer_shell_v1* layerShell() const { return m_layerShell.get(); }
    zwlr_data_control_manager_v1* dataControl() const { return m_dataControl.get(); }
    zwp_virtual_keyboard_manager_v1* virtualKeyboards() const { return m_virtualKeyboards.get(); }

    // False once the compositor has closed the connection or reported a protocol error.
    bool alive() const;
    // Sends the requests made so far.
    void flush();
    // Waits until the compositor has handled every request, dispatching the events before.
    bool roundtrip();
    // Dispatches events until `done` holds or the time is up; whether it holds.
    bool dispatchUntil(const std::function<bool()>& done, std::chrono::milliseconds wait);

private:
    struct Global;
    explicit Connection(wl_display* display);
    void bindGlobals();
    void readEvents();
    static void announce(void* data, wl_registry* registry, uint32_t name, const char* interface,
                         uint32_t version);
    static void remove(void* data, wl_registry* registry, uint32_t name);

    Owned<wl_display> m_display;
    Owned<wl_registry> m_registry;
    Owned<wl_compositor> m_compositor;
    Owned<wl_shm> m_shm;
    Owned<wl_seat> m_seat;
    Owned<zwlr_layer_shell_v1> m_layerShell;
    Owned<zwlr_data_control_manager_v1> m_dataControl;
    Owned<zwp_virtual_keyboard_manager_v1> m_virtualKeyboards;
    std::vector<Global> m_globals;
    uint32_t m_seatCapabilities = 0;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace Wayland
