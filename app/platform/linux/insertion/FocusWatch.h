#pragma once

#include "platform/linux/insertion/Accessibility.h"

#include <functional>

// Focus changes on the accessibility bus.
//
// Holding the dictation shortcut keeps a keyboard grab in place, and GTK treats a grab as the
// focus leaving its window: while the keys are down its application reports no focused element
// at all, and gives the focus back to the same element when they are released. A dictation
// captured under the grab learns its field from that first gain.
namespace Insertion {

// Hears of every element that gains the focus for as long as it lives.
class FocusSubscription {
public:
    // Starts listening, once; false when the bus cannot be reached. Events arrive through the
    // GLib main context, which Qt's event loop runs.
    static bool watch();

    explicit FocusSubscription(std::function<void(AtspiAccessible* gained)> gained);
    ~FocusSubscription();
    FocusSubscription(const FocusSubscription&) = delete;
    FocusSubscription& operator=(const FocusSubscription&) = delete;

private:
    static void focusChanged(AtspiEvent* event, void*);

    std::function<void(AtspiAccessible*)> m_gained;
};

} // namespace Insertion
