/*
 * Finds applications, windows and the focused element over AT-SPI, and reads single properties of
 * an element. The way to the focus leads from the desktop's children to the application with the
 * wanted process id, then to its active window, and there to the element, by one Collection query
 * or else by walking the tree. Results that are elements own a reference, while pointer parameters
 * are only borrowed. A failed remote read becomes a neutral value such as null, 0 or an empty
 * string, so callers cannot tell it from a missing one.
 */
#include "platform/linux/insertion/Accessibility.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <cstring>
#include <vector>

namespace Insertion {
namespace {

// The session bus call asks a launcher that answers at once; a stuck one must not hang us.
constexpr int statusTimeoutMs = 1000;
// A depth-first search for the focus reads two properties per element; toolkits without the
// Collection interface are small enough to stay far below this.
constexpr int focusSearchLimit = 4000;

using StateSet = GRef<AtspiStateSet>;

// The count and the children are read in separate calls, and the other application may change its
// widgets in between. A child that cannot be read comes back null, and the callers here skip it.
Accessible childAt(AtspiAccessible* parent, int index) {
    GErrorSlot error;
    Accessible child(atspi_accessible_get_child_at_index(parent, index, error.out()));
    return error ? nullptr : std::move(child);
}

// Zero on an error makes the callers' loops run no times.
int childCount(AtspiAccessible* element) {
    GErrorSlot error;
    const int count = atspi_accessible_get_child_count(element, error.out());
    return error ? 0 : count;
}

// One call into the application when it offers the Collection interface.
std::optional<Accessible> focusedByCollection(AtspiAccessible* window) {
    // The result has three meanings: no value when the query could not be made or failed, a null
    // element when it was answered without a match, and otherwise the focused element. Only the
    // first lets the caller go on to the slower walk.
    GRef<AtspiCollection> collection(atspi_accessible_get_collection_iface(window));
    if (!collection)
        return std::nullopt;
    StateSet wanted(atspi_state_set_new(nullptr));
    atspi_state_set_add(wanted.get(), ATSPI_STATE_FOCUSED);
    GRef<AtspiMatchRule> rule(atspi_match_rule_new(
        wanted.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_NONE, nullptr,
        ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE, FALSE));
    GErrorSlot error;
    // The 1 limits the answer to a single match, as one focused element is enough.
    GArrayPtr matches(atspi_collection_get_matches(
        collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, error.out()));
    if (error || !matches)
        return std::nullopt;
    // Every entry gets a handle, not just the first, so that any further references are released
    // with the vector.
    std::vector<Accessible> found;
    for (guint i = 0; i < matches->len; ++i)
        found.emplace_back(g_array_index(matches.get(), AtspiAccessible*, i));
    if (found.empty())
        return Accessible();
    return std::move(found.front());
}

// Walks the showing part of the window; lists and tables that manage their own descendants
// are not entered.
Accessible focusedBySearch(AtspiAccessible* window) {
    // The stack owns its entries while the window is only borrowed, so it needs a reference of its
    // own.
    std::vector<Accessible> pending;
    pending.push_back(share(window));
    int visited = 0;
    // At most 4000 elements are examined; after that the result is null, the same as when nothing
    // has the focus.
    while (!pending.empty() && visited++ < focusSearchLimit) {
        Accessible element = std::move(pending.back());
        pending.pop_back();
        // The focus is tested before the branch is cut off, so a list that manages its descendants
        // can itself be the result although its children are not visited.
        if (hasState(element.get(), ATSPI_STATE_FOCUSED))
            return element;
        if (!hasState(element.get(), ATSPI_STATE_SHOWING) ||
            hasState(element.get(), ATSPI_STATE_MANAGES_DESCENDANTS))
            continue;
        // Last child first, so the first child is searched first.
        for (int i = childCount(element.get()) - 1; i >= 0; --i)
            if (Accessible child = childAt(element.get(), i))
                pending.push_back(std::move(child));
    }
    return nullptr;
}

} // namespace

bool accessibilityEnabled() {
    QDBusMessage call = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                       "org.freedesktop.DBus.Properties", "Get");
    call << QString("org.a11y.Status") << QString("IsEnabled");
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(call, QDBus::Block, statusTimeoutMs);
    // An error reply, which is also what a timeout produces, counts as switched off.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // Properties.Get wraps the value in a D-Bus variant, which has to be unwrapped before the
    // boolean can be read.
    return reply.arguments().front().value<QDBusVariant>().variant().toBool();
}

bool connectAccessibility() {
    // The static runs atspi_init() on the first call only and keeps the outcome, so a failure is
    // not retried during this process. A return of 1 means already initialised and counts as
    // connected.
    static const bool connected = atspi_init() >= 0;
    return connected;
}

Accessible applicationOfProcess(qint64 pid) {
    // processOf() gives 0 for an unknown process, so without this test a pid of 0 would match the
    // first application that could not be read.
    if (pid <= 0)
        return nullptr;
    for (Accessible& application : applications())
        if (processOf(application.get()) == pid)
            return std::move(application);
    return nullptr;
}

Accessible focusedElement(AtspiAccessible* application) {
    if (!application)
        return nullptr;
    const int windows = childCount(application);
    // The first active window decides: if nothing in it has the focus, the result is null and
    // later windows are not tried.
    for (int i = 0; i < windows; ++i) {
        Accessible window = childAt(application, i);
        if (window && hasState(window.get(), ATSPI_STATE_ACTIVE))
            return focusedInWindow(window.get());
    }
    return nullptr;
}

Accessible focusedInWindow(AtspiAccessible* window) {
    if (!window)
        return nullptr;
    // An optional that holds a null element still tests true here, so a query answered with no
    // match ends the search.
    if (auto found = focusedByCollection(window))
        return std::move(*found);
    return focusedBySearch(window);
}

std::vector<Accessible> childrenOf(AtspiAccessible* element) {
    std::vector<Accessible> children;
    const int count = childCount(element);
    // Unreadable children leave no gap, so a position in the result need not be the child's index
    // in the element.
    for (int i = 0; i < count; ++i)
        if (Accessible child = childAt(element, i))
            children.push_back(std::move(child));
    return children;
}

std::vector<Accessible> applications() {
    if (!connectAccessibility())
        return {};
    // The registered applications are the direct children of the desktop object.
    const Accessible desktop(atspi_get_desktop(0));
    return desktop ? childrenOf(desktop.get()) : std::vector<Accessible>();
}

qint64 processOf(AtspiAccessible* element) {
    GErrorSlot error;
    const guint owner = atspi_accessible_get_process_id(element, error.out());
    return error ? 0 : qint64(owner);
}

QString nameOf(AtspiAccessible* element) {
    GErrorSlot error;
    const GChars name(atspi_accessible_get_name(element, error.out()));
    return error || !name ? QString() : QString::fromUtf8(name.get());
}

QRect screenExtents(AtspiAccessible* element) {
    const GRef<AtspiComponent> component(atspi_accessible_get_component_iface(element));
    if (!component)
        return {};
    GErrorSlot error;
    const std::unique_ptr<AtspiRect, GFree> rect(
        atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.out()));
    if (error || !rect)
        return {};
    // QRect takes a size rather than a second corner: x 10 with width 100 gives a right() of 109.
    return QRect(rect->x, rect->y, rect->width, rect->height);
}

bool sameElement(AtspiAccessible* first, AtspiAccessible* second) {
    if (!first || !second)
        return false;
    if (first == second)
        return true;
    // The member named parent is the embedded base structure, not the parent in the widget tree.
    // Two local objects can stand for one remote element, so the object path is compared as well
    // as the pointer. A path is unique only within one connection, hence the bus name too.
    const AtspiObject& a = first->parent;
    const AtspiObject& b = second->parent;
    return a.app && b.app && a.path && b.path && std::strcmp(a.path, b.path) == 0 &&
           a.app->bus_name && b.app->bus_name && std::strcmp(a.app->bus_name, b.app->bus_name) == 0;
}

bool sameApplication(AtspiAccessible* first, AtspiAccessible* second) {
    if (!first || !second)
        return false;
    // There is no shortcut for equal pointers: an element without an application or bus name does
    // not even match itself here, unlike in sameElement().
    const AtspiApplication* a = first->parent.app;
    const AtspiApplication* b = second->parent.app;
    return a && b && a->bus_name && b->bus_name && std::strcmp(a->bus_name, b->bus_name) == 0;
}

Accessible share(AtspiAccessible* element) {
    return Accessible(element ? static_cast<AtspiAccessible*>(g_object_ref(element)) : nullptr);
}

bool hasState(AtspiAccessible* element, AtspiStateType state) {
    const StateSet states(atspi_accessible_get_state_set(element));
    return states && atspi_state_set_contains(states.get(), state);
}

bool isEditable(AtspiAccessible* element) {
    // Both states are read from one set, so they describe the same moment; two hasState() calls
    // could straddle a change.
    const StateSet states(atspi_accessible_get_state_set(element));
    return states && atspi_state_set_contains(states.get(), ATSPI_STATE_EDITABLE) &&
           !atspi_state_set_contains(states.get(), ATSPI_STATE_READ_ONLY);
}

AtspiRole roleOf(AtspiAccessible* element) {
    GErrorSlot error;
    const AtspiRole role = atspi_accessible_get_role(element, error.out());
    return error ? ATSPI_ROLE_INVALID : role;
}

QString toolkitOf(AtspiAccessible* application) {
    GErrorSlot error;
    const GChars name(atspi_accessible_get_toolkit_name(application, error.out()));
    return error || !name ? QString() : QString::fromUtf8(name.get());
}

} // namespace Insertion
