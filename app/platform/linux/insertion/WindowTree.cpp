#include "platform/linux/insertion/WindowTree.h"

namespace Insertion {
namespace {

// The window manager's frame lies outside the X window and some toolkits count it in their
// extents; the centre is inside either way. GTK 4 gives no screen position (its extents are
// window-relative), so the bus's own active frame of that title is the window as well.
bool looksLike(AtspiAccessible* frame, const ActiveWindow& window) {
    if (!hasState(frame, ATSPI_STATE_SHOWING) || nameOf(frame) != window.title)
        return false;
    if (!window.title.isEmpty() && hasState(frame, ATSPI_STATE_ACTIVE))
        return true;
    return !window.bounds.isEmpty() && screenExtents(frame).contains(window.bounds.center());
}

Accessible frameLike(AtspiAccessible* application, const ActiveWindow& window) {
    for (Accessible& frame : childrenOf(application))
        if (looksLike(frame.get(), window))
            return std::move(frame);
    return nullptr;
}

} // namespace

Accessible frameOf(AtspiAccessible* application, const ActiveWindow& window) {
    std::vector<Accessible> frames = childrenOf(application);
    for (Accessible& frame : frames)
        if (hasState(frame.get(), ATSPI_STATE_ACTIVE))
            return std::move(frame);
    if (Accessible frame = frameLike(application, window))
        return frame;
    Accessible showing;
    for (Accessible& frame : frames) {
        if (!hasState(frame.get(), ATSPI_STATE_SHOWING))
            continue;
        if (showing)
            return nullptr;
        showing = std::move(frame);
    }
    return showing;
}

std::optional<WindowTree> windowTree(const ActiveWindow& window, qint64 ownProcess) {
    Accessible byProcess = applicationOfProcess(window.pid);
    if (byProcess) {
        if (Accessible frame = frameOf(byProcess.get(), window))
            return WindowTree{std::move(byProcess), std::move(frame)};
    }
    for (Accessible& application : applications()) {
        if (processOf(application.get()) == ownProcess)
            continue;
        if (Accessible frame = frameLike(application.get(), window))
            return WindowTree{std::move(application), std::move(frame)};
    }
    if (byProcess)
        return WindowTree{std::move(byProcess), nullptr};
    return std::nullopt;
}

} // namespace Insertion
