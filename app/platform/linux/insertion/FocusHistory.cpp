/*
 * Keeps one record of the element that last gained the focus and the X11 window active when that
 * event was handled. followFocus() registers the listener, focusChanged() overwrites the record on
 * each gain, and lastFocused() hands out a reference of its own if window, process and visibility
 * still match.
 */
#include "platform/linux/insertion/FocusHistory.h"

#include "platform/linux/insertion/ActiveWindow.h"

#include "platform/linux/x11/XSupport.h"

namespace Insertion {
namespace {

struct Focus {
    Accessible element;
    unsigned long window = 0;
};

Focus& latest() {
    static Focus focus;
    return focus;
}

void focusChanged(AtspiEvent* event, void*) {
    // Only gains count: the loss that a keyboard grab causes is exactly what must be ignored.
    if (event->detail1 != 0 && event->source) {
        // Opened at the first gain and then kept; without a display the window is stored as 0,
        // which lastFocused() never matches.
        static const DisplayPtr display = openDisplay();
        latest() = {Accessible(static_cast<AtspiAccessible*>(g_object_ref(event->source))),
                    display ? activeWindowId(display.get()) : 0};
    }
    g_boxed_free(atspi_event_get_type(), event);
}

} // namespace

bool followFocus() {
    // The first result is kept, so a failure is not retried.
    static const bool following = [] {
        if (!connectAccessibility())
            return false;
        GErrorSlot error;
        return atspi_event_listener_register_from_callback(
                   focusChanged, nullptr, nullptr, "object:state-changed:focused", error.out()) &&
               !error;
    }();
    return following;
}

Accessible lastFocused(unsigned long window, qint64 pid) {
    const Focus& focus = latest();
    if (!focus.element || !window || focus.window != window || pid <= 0)
        return nullptr;
    GErrorSlot error;
    const guint owner = atspi_accessible_get_process_id(focus.element.get(), error.out());
    if (error || qint64(owner) != pid || !hasState(focus.element.get(), ATSPI_STATE_SHOWING))
        return nullptr;
    return Accessible(static_cast<AtspiAccessible*>(g_object_ref(focus.element.get())));
}

} // namespace Insertion
