/*
 * Opens a Wayland connection, collects the globals the compositor announces and binds those this
 * program uses. After that, events arrive in two ways: the socket notifier reads them from the Qt
 * event loop, and dispatchUntil() or roundtrip() reads them while a caller waits. Both feed the
 * same queue, so whatever one leaves undispatched is handled before the loop sleeps. Once the
 * display has an error it keeps it, and all the calls here give up.
 */
#include "platform/linux/wayland/WaylandConnection.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstring>

#include <poll.h>

namespace Wayland {

// One announced global. The interface name is copied because the event's string does not outlive
// the callback.
struct Connection::Global {
    uint32_t name;
    QByteArray interface;
    uint32_t version;
};

Connection* Connection::instance() {
    // Connecting is tried once. A failed attempt is not repeated, and a connection that later
    // breaks is hidden behind nullptr rather than reopened.
    static Connection* connection = [] {
        wl_display* display = wl_display_connect(nullptr);
        return display ? new Connection(display) : nullptr;
    }();
    return connection && connection->alive() ? connection : nullptr;
}

Connection::Connection(wl_display* display)
    : QObject(QCoreApplication::instance()), m_display(display),
      m_registry(wl_display_get_registry(display)) {
    static const wl_registry_listener listener = {&Connection::announce, &Connection::remove};
    wl_registry_add_listener(m_registry.get(), &listener, this);
    // The announcements arrive during this round trip; before it m_globals is empty and nothing
    // could be bound.
    wl_display_roundtrip(display);
    bindGlobals();
    // A second round trip for the events the bound globals send at once (the seat's).
    wl_display_roundtrip(display);

    m_notifier = new QSocketNotifier(wl_display_get_fd(display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Connection::readEvents);
    // Events another call has read but not dispatched, and requests not yet sent, are dealt
    // with before the main thread sleeps.
    if (auto* dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (!alive())
                return;
            wl_display_dispatch_pending(m_display.get());
            flush();
        });
}

Connection::~Connection() = default;

void Connection::announce(void* data, wl_registry*, uint32_t name, const char* interface,
                          uint32_t version) {
    static_cast<Connection*>(data)->m_globals.push_back({name, interface, version});
}

// Only forgets the announcement; a proxy already bound to that global stays in its member.
void Connection::remove(void* data, wl_registry*, uint32_t name) {
    auto& globals = static_cast<Connection*>(data)->m_globals;
    std::erase_if(globals, [name](const Global& global) { return global.name == name; });
}

void Connection::bindGlobals() {
    // Binds the first global of that interface at the lower of the two versions: with a limit of
    // 4, an announced 6 gives 4 and an announced 3 gives 3. An absent global gives nullptr, which
    // the accessors pass on, so callers must check.
    const auto bind = [this](const wl_interface* interface, uint32_t newest) -> void* {
        for (const Global& global : m_globals)
            if (global.interface == interface->name)
                return wl_registry_bind(m_registry.get(), global.name, interface,
                                        std::min(global.version, newest));
        return nullptr;
    };
    m_compositor.reset(static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4)));
    m_shm.reset(static_cast<wl_shm*>(bind(&wl_shm_interface, 1)));
    m_seat.reset(static_cast<wl_seat*>(bind(&wl_seat_interface, 1)));
    if (m_seat) {
        // Static because libwayland keeps the pointer to the listener, not a copy.
        static const wl_seat_listener listener = {
            [](void* data, wl_seat*, uint32_t capabilities) {
                static_cast<Connection*>(data)->m_seatCapabilities = capabilities;
            },
            nullptr}; // the seat's name comes from version 2 on
        wl_seat_add_listener(m_seat.get(), &listener, this);
    }
    m_layerShell.reset(static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 3)));
    m_dataControl.reset(static_cast<zwlr_data_control_manager_v1*>(
        bind(&zwlr_data_control_manager_v1_interface, 1)));
    m_virtualKeyboards.reset(static_cast<zwp_virtual_keyboard_manager_v1*>(
        bind(&zwp_virtual_keyboard_manager_v1_interface, 1)));
}

bool Connection::alive() const {
    return wl_display_get_error(m_display.get()) == 0;
}

void Connection::flush() {
    if (alive())
        wl_display_flush(m_display.get());
}

// The wait has no time limit; dispatchUntil() is the bounded one.
bool Connection::roundtrip() {
    return alive() && wl_display_roundtrip(m_display.get()) >= 0;
}

void Connection::readEvents() {
    wl_display* display = m_display.get();
    if (!alive()) {
        // A closed socket stays readable, so an enabled notifier would fire without end.
        m_notifier->setEnabled(false);
        return;
    }
    // Preparing fails while events are still queued, so the queue is emptied first. Once it
    // succeeds, the read must be either carried out or cancelled.
    while (wl_display_prepare_read(display) != 0)
        wl_display_dispatch_pending(display);
    wl_display_flush(display);
    // The notifier says data is waiting: reading does not block.
    if (wl_display_read_events(display) < 0) {
        m_notifier->setEnabled(false);
        return;
    }
    wl_display_dispatch_pending(display);
}

// Tests the condition before the time, so one that already holds returns true even with a wait of
// 0.
bool Connection::dispatchUntil(const std::function<bool()>& done, std::chrono::milliseconds wait) {
    wl_display* display = m_display.get();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!done()) {
        if (!alive())
            return false;
        // Recomputed on each pass, so unrelated events do not extend the wait: 200 ms into a wait
        // of 500, the next poll gets at most 300.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        // The awaited answer may depend on requests still in the buffer, so they go out before the
        // poll.
        wl_display_flush(display);
        pollfd socket{wl_display_get_fd(display), POLLIN, 0};
        if (::poll(&socket, 1, int(left.count())) > 0)
            wl_display_read_events(display);
        else
            wl_display_cancel_read(display);
        // Runs the handlers that can make the condition true before it is tested again.
        wl_display_dispatch_pending(display);
    }
    return true;
}

} // namespace Wayland
