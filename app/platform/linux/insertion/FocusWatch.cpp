/*
 * Passes focus gains on the accessibility bus to the living FocusSubscription objects. One
 * listener, registered by the first watch(), serves them all; the constructor and destructor keep
 * a shared list of plain pointers up to date, and focusChanged() reads it. The list has no lock,
 * so subscriptions must be created, ended and told on one thread.
 */
#include "platform/linux/insertion/FocusWatch.h"

#include <algorithm>
#include <vector>

namespace Insertion {
namespace {

std::vector<FocusSubscription*>& subscriptions() {
    static std::vector<FocusSubscription*> all;
    return all;
}

} // namespace

void FocusSubscription::focusChanged(AtspiEvent* event, void*) {
    if (event->detail1 != 0 && event->source) {
        // A subscriber may end its own subscription, or another one, while it is told.
        const std::vector<FocusSubscription*> current = subscriptions();
        for (FocusSubscription* subscription : current) {
            const auto& all = subscriptions();
            // Only the pointer's value is compared, so a subscription already destroyed is not
            // dereferenced.
            if (std::find(all.begin(), all.end(), subscription) != all.end())
                subscription->m_gained(event->source);
        }
    }
    g_boxed_free(atspi_event_get_type(), event);
}

bool FocusSubscription::watch() {
    // A failed first attempt is remembered too.
    static const bool watching = [] {
        if (!connectAccessibility())
            return false;
        GErrorSlot error;
        return atspi_event_listener_register_from_callback(
                   focusChanged, nullptr, nullptr, "object:state-changed:focused", error.out()) &&
               !error;
    }();
    return watching;
}

FocusSubscription::FocusSubscription(std::function<void(AtspiAccessible*)> gained)
    : m_gained(std::move(gained)) {
    subscriptions().push_back(this);
}

FocusSubscription::~FocusSubscription() {
    auto& all = subscriptions();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

} // namespace Insertion
