#include "platform/linux/x11/SyntheticInput.h"

#include "platform/linux/x11/XSupport.h"
#include <X11/Xatom.h>

#include <array>
#include <mutex>
#include <optional>

namespace SyntheticInput {
namespace {

struct Recorded {
    std::uint64_t id = 0; // 0: never used
    std::uint32_t start = 0;
    std::optional<std::uint32_t> end; // none while the span is open
};

// The shortcut's connection reads a paste's events moments after it; a few spans are plenty.
constexpr std::size_t kept = 4;

std::mutex guard;
std::array<Recorded, kept> spans;
std::uint64_t lastId = 0;

Bool isChangeOf(Display*, XEvent* event, XPointer window) {
    return event->type == PropertyNotify &&
           event->xproperty.window == *reinterpret_cast<const Window*>(window);
}

// The server's time now: the time stamp of an empty append to a property of the window. The
// server handles a connection's requests in order, so it is no earlier than any event faked
// before it on that connection, and no later than any faked after it.
std::uint32_t serverTime(Display* display, Window window) {
    static const unsigned char nothing = 0;
    XChangeProperty(display, window, atom(display, "_PARLINO_SERVER_TIME"), XA_INTEGER, 8,
                    PropModeAppend, &nothing, 0);
    XEvent event;
    XIfEvent(display, &event, isChangeOf, reinterpret_cast<XPointer>(&window));
    // The protocol's time stamps are 32 bits wide; Xlib widens them.
    return static_cast<std::uint32_t>(event.xproperty.time);
}

} // namespace

Span::Span(Display* display) : m_display(display) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    Window window = 0;
    {
        XErrorTrap trap(display);
        window = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, InputOnly,
                               nullptr, CWEventMask, &attributes);
        // Without a time the span cannot be told: its events then count as the user's.
        if (trap.failed())
            return;
    }
    m_window = window;
    const std::uint32_t start = serverTime(display, window);
    const std::scoped_lock lock(guard);
    m_id = ++lastId;
    spans[m_id % kept] = Recorded{m_id, start, std::nullopt};
}

Span::~Span() {
    if (!m_window)
        return;
    const std::uint32_t end = serverTime(m_display, m_window);
    {
        const std::scoped_lock lock(guard);
        Recorded& span = spans[m_id % kept];
        if (span.id == m_id)
            span.end = end;
    }
    XDestroyWindow(m_display, m_window);
    XFlush(m_display);
}

bool contains(unsigned long serverTime) {
    const auto time = static_cast<std::uint32_t>(serverTime);
    const std::scoped_lock lock(guard);
    for (const Recorded& span : spans) {
        if (span.id == 0)
            continue;
        // Differences, because the server's clock wraps around after 49 days. A span's bounds
        // count as inside: a fake event may share its millisecond with either.
        const std::uint32_t since = time - span.start;
        if (span.end ? since <= *span.end - span.start : static_cast<std::int32_t>(since) >= 0)
            return true;
    }
    return false;
}

} // namespace SyntheticInput
