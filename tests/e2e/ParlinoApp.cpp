/*
 * Runs the application as a separate process and reads back what it shows through two channels.
 * X11 properties and geometry answer for the overlay, the active window and the tray, matched by
 * process id; the accessibility bus gives the widgets of titled windows and the overlay's text and
 * button. Nothing found is kept between calls: accessibility lookups start from the process id,
 * clear the cached tree and walk it again. The process must therefore be started first, and
 * whatever cannot be found comes back as empty, zero, absent or false, which lets callers poll.
 */
#include "ParlinoApp.h"

#include "Compositor.h"
#include "Desktop.h"
#include "platform/linux/insertion/Accessibility.h"
#include "platform/linux/insertion/EditableText.h"

#include <QTest>

#include "platform/linux/x11/XSupport.h"
#include <X11/Xatom.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

using namespace Insertion;

namespace {

// overlayWindow recognizes the overlay by exactly this size as X reports it, so a change to the
// overlay's size has to be repeated here.
constexpr QSize overlaySize{380, 76};
// The label of the overlay's only button, in English.
const char* const closeLabel = "Dismiss or cancel";

// The first element, depth first, with that role and name.
Accessible find(AtspiAccessible* root, AtspiRole role, const QString& name) {
    // An explicit stack takes the place of recursion. Unlike walkShowing, this search also enters
    // elements that are not showing.
    std::vector<Accessible> pending;
    pending.push_back(share(root));
    while (!pending.empty()) {
        Accessible element = std::move(pending.back());
        pending.pop_back();
        if (roleOf(element.get()) == role && nameOf(element.get()) == name)
            return element;
        // Last child first, so the first child is searched first.
        std::vector<Accessible> children = childrenOf(element.get());
        // For children A, B, C the stack receives C, B, A, so A and everything below it come
        // before B.
        std::move(children.rbegin(), children.rend(), std::back_inserter(pending));
    }
    return nullptr;
}

// A description that cannot be read counts as none, so a search that asks for a certain text
// passes over the element.
QString descriptionOf(AtspiAccessible* element) {
    GErrorSlot error;
    const GChars description(atspi_accessible_get_description(element, error.out()));
    return error || !description ? QString() : QString::fromUtf8(description.get());
}

// A window's trees are small; a walk that goes on longer than this has lost its way.
constexpr int walkLimit = 5000;

// Depth first through the showing elements from the root down, each with its depth, until
// `visit` returns true; returns that element.
Accessible walkShowing(AtspiAccessible* root,
                       const std::function<bool(AtspiAccessible*, int)>& visit) {
    // Callers pass on the result of windowOf unchecked, so a missing window arrives here as null
    // and ends as "not found".
    if (!root)
        return nullptr;
    std::vector<std::pair<Accessible, int>> pending;
    pending.emplace_back(share(root), 0);
    // Skipped elements count towards the limit too. Reaching it gives the same null as a search
    // without a match.
    for (int visited = 0; !pending.empty() && visited < walkLimit; ++visited) {
        // The pair is moved out of the vector before pop_back destroys its slot.
        auto [element, depth] = std::move(pending.back());
        pending.pop_back();
        // The children are not queued either, so an element that is not showing hides its whole
        // subtree.
        if (!hasState(element.get(), ATSPI_STATE_SHOWING))
            continue;
        if (visit(element.get(), depth))
            return std::move(element);
        std::vector<Accessible> children = childrenOf(element.get());
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.emplace_back(std::move(*child), depth + 1);
    }
    return nullptr;
}

// The window with that title, showing or not, read afresh: each of the application's own
// children is one of its top-level windows (a dialog, or a filler for a plain widget).
Accessible windowOf(qint64 pid, const QString& title) {
    const Accessible application = applicationOfProcess(pid);
    if (!application)
        return nullptr;
    // The accessibility library caches names, states and children. Without clearing, a polling
    // test could keep reading the state from before a change.
    atspi_accessible_clear_cache(application.get());
    // Only direct children are compared, and of two windows with the same title the first one
    // wins.
    for (Accessible& window : childrenOf(application.get()))
        if (nameOf(window.get()) == title)
            return std::move(window);
    return nullptr;
}

// The first showing element in the window with that role and name, and that description when
// one is given.
Accessible showingIn(qint64 pid, const QString& title, std::initializer_list<AtspiRole> roles,
                     const QString& name, const QString& description = {}) {
    const Accessible window = windowOf(pid, title);
    return walkShowing(window.get(), [&](AtspiAccessible* element, int) {
        // A null name or description means "do not compare", which is not the same as an empty
        // one: passing "" asks for an element whose text is empty. labelText uses a null name to
        // accept any label.
        return std::find(roles.begin(), roles.end(), roleOf(element)) != roles.end() &&
               (name.isNull() || nameOf(element) == name) &&
               (description.isNull() || descriptionOf(element) == description);
    });
}

// The overlay's button, found afresh each time: the overlay is made on first use and its
// widgets' names change with the language.
Accessible closeButtonOf(qint64 pid) {
    const Accessible application = applicationOfProcess(pid);
    if (!application)
        return nullptr;
    atspi_accessible_clear_cache(application.get());
    // The name compared is the English one, so the button is found only while the application runs
    // in English.
    return find(application.get(), ATSPI_ROLE_PUSH_BUTTON, QString::fromLatin1(closeLabel));
}

// The direct children of an X window. A window that has gone gives an empty list; the callers'
// error trap deals with the X error this raises.
std::vector<Window> childrenOf(Display* display, Window window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return {};
    const XData<Window> owned(children);
    // Without children Xlib gives a null pointer and a count of 0, which makes an empty vector.
    return std::vector<Window>(children, children + count);
}

// IsViewable requires every ancestor to be mapped as well, so a mapped window inside a hidden
// parent does not count.
bool viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

} // namespace

// Asks the process to quit, and kills it if it has not done so within five seconds, so that no
// test leaves it running for the next one.
ParlinoApp::~ParlinoApp() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    // Collects the process after a kill; if it has already ended, this returns at once.
    m_process.waitForFinished(2000);
}

// An exit code of 0 alone is not enough: a process that SIGTERM simply ends counts as a crash
// exit. True therefore means that the application handled the signal and quit by itself within ten
// seconds.
bool ParlinoApp::terminate() {
    m_process.terminate();
    return m_process.waitForFinished(10000) && m_process.exitStatus() == QProcess::NormalExit &&
           m_process.exitCode() == 0;
}

bool ParlinoApp::start(const QProcessEnvironment& extra) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Values from the caller replace inherited ones of the same name. Outside a Wayland session
    // the platform is set after this, so there xcb wins even over the caller's choice.
    environment.insert(extra);
    // A native Wayland client in a Wayland session, as the user's desktop starts it.
    if (!Compositor::wayland())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_process.setProcessEnvironment(environment);
    // The application's output goes to the test's own output, where it can be read beside a
    // failure.
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(QStringLiteral(PARLINO_BINARY), {});
    // True means only that the process runs. Its windows may come later, so tests still have to
    // wait for those.
    return m_process.waitForStarted();
}

bool ParlinoApp::ownsActiveWindow() const {
    Display* display = Desktop::display();
    // Windows belong to other processes and can vanish between two requests. The trap catches the
    // resulting X error, which by Xlib's default would end the test program.
    XErrorTrap trap(display);
    const auto owner = longProperty(display, Desktop::activeWindow(), "_NET_WM_PID", XA_CARDINAL);
    // The property is missing on some windows, so the list is checked before its first value is
    // read.
    return !owner.empty() && qint64(owner.front()) == pid();
}

bool ParlinoApp::inTray() const {
    Display* display = Desktop::display();
    XErrorTrap trap(display);
    // Depth first, each window with whether it lies inside the tray host's windows.
    std::vector<std::pair<Window, bool>> pending{{DefaultRootWindow(display), false}};
    while (!pending.empty()) {
        const auto [window, outerTray] = pending.back();
        pending.pop_back();
        // The flag passes from parent to child. The root starts with false, a window whose class
        // contains "trayer" turns it to true, and an icon embedded anywhere below inherits that.
        const bool inTray =
            outerTray || byteProperty(display, window, "WM_CLASS", XA_STRING).contains("trayer");
        const auto owner = longProperty(display, window, "_NET_WM_PID", XA_CARDINAL);
        // Being inside the tray is not enough: the window must also carry this process's id and be
        // visible.
        if (inTray && !owner.empty() && qint64(owner.front()) == pid() && viewable(display, window))
            return true;
        for (Window child : childrenOf(display, window))
            pending.emplace_back(child, inTray);
    }
    return false;
}

unsigned long ParlinoApp::overlayWindow() const {
    Display* display = Desktop::display();
    XErrorTrap trap(display);
    // The window manager lists exactly the mapped client windows.
    for (unsigned long window :
         longProperty(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW)) {
        const auto owner = longProperty(display, window, "_NET_WM_PID", XA_CARDINAL);
        // A window without a process id cannot be attributed to the application and is passed
        // over.
        if (owner.empty() || qint64(owner.front()) != pid())
            continue;
        XWindowAttributes attributes{};
        // The process can have other windows on the screen; the size is what tells the overlay
        // from them.
        if (XGetWindowAttributes(display, window, &attributes) &&
            attributes.map_state == IsViewable &&
            QSize(attributes.width, attributes.height) == overlaySize)
            return window;
    }
    return 0;
}

// Works both ways: with shown false it waits for the overlay to disappear. False means the time
// ran out.
bool ParlinoApp::waitForOverlay(bool shown, int timeoutMs) {
    return QTest::qWaitFor([&] { return (overlayWindow() != 0) == shown; }, timeoutMs);
}

QRect ParlinoApp::overlayGeometry() const {
    const Window window = overlayWindow();
    Display* display = Desktop::display();
    XErrorTrap trap(display);
    XWindowAttributes attributes{};
    int x = 0, y = 0;
    Window child = 0;
    // The position in the attributes is relative to the parent, which may be a window manager's
    // frame, so the window's corner (0, 0) is translated to root coordinates instead. The overlay
    // can close after it was found, hence the checks on each request.
    if (!window || !XGetWindowAttributes(display, window, &attributes) ||
        !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return {};
    return {x, y, attributes.width, attributes.height};
}

QRect ParlinoApp::workArea() {
    Display* display = Desktop::display();
    const auto area =
        longProperty(display, DefaultRootWindow(display), "_NET_WORKAREA", XA_CARDINAL);
    // An area takes four numbers: x, y, width and height. For example 0, 24, 1280, 776 becomes a
    // rectangle 24 pixels below the top edge.
    if (area.size() < 4)
        return {};
    return {int(area[0]), int(area[1]), int(area[2]), int(area[3])};
}

// The text itself changes, so it is reached from the button, whose name is known: up to the
// parent, then to the first label among its children.
QString ParlinoApp::overlayText() const {
    const Accessible button = closeButtonOf(pid());
    if (!button)
        return {};
    // The text is the button's sibling in the overlay's one row.
    GErrorSlot error;
    const Accessible row(atspi_accessible_get_parent(button.get(), error.out()));
    if (error || !row)
        return {};
    for (const Accessible& child : childrenOf(row.get()))
        if (roleOf(child.get()) == ATSPI_ROLE_LABEL)
            return nameOf(child.get());
    return {};
}

QRect ParlinoApp::closeButton() const {
    const Accessible button = closeButtonOf(pid());
    if (!button)
        return {};
    // Position and size belong to the component interface, which an element need not offer.
    GRef<AtspiComponent> component(atspi_accessible_get_component_iface(button.get()));
    if (!component)
        return {};
    GErrorSlot error;
    // The library allocates the rectangle, so the pointer frees it on every way out.
    const std::unique_ptr<AtspiRect, GFree> box(
        atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.out()));
    if (error || !box)
        return {};
    return {box->x, box->y, box->width, box->height};
}

ParlinoApp::WindowState ParlinoApp::window(const QString& title) const {
    const Accessible found = windowOf(pid(), title);
    // Separates a window that does not exist from one that exists but is not showing.
    if (!found)
        return WindowState::absent;
    return hasState(found.get(), ATSPI_STATE_SHOWING) ? WindowState::showing : WindowState::hidden;
}

// Looks at the role only, so a hidden dialog counts as well.
bool ParlinoApp::isDialog(const QString& title) const {
    const Accessible found = windowOf(pid(), title);
    return found && roleOf(found.get()) == ATSPI_ROLE_DIALOG;
}

bool ParlinoApp::shows(const QString& title, const QString& name) const {
    const Accessible window = windowOf(pid(), title);
    return walkShowing(window.get(), [&](AtspiAccessible* element, int) {
               return nameOf(element) == name;
           }) != nullptr;
}

// Three answers: no value when the button is not showing, otherwise whether it is enabled. A test
// can thus tell a disabled button from a missing one.
std::optional<bool> ParlinoApp::buttonEnabled(const QString& title, const QString& button,
                                              const QString& description) const {
    const Accessible found = showingIn(pid(), title, {ATSPI_ROLE_PUSH_BUTTON}, button, description);
    if (!found)
        return std::nullopt;
    return hasState(found.get(), ATSPI_STATE_ENABLED);
}

bool ParlinoApp::press(const QString& title, const QString& button, const QString& description) {
    const Accessible found = showingIn(pid(), title, {ATSPI_ROLE_PUSH_BUTTON}, button, description);
    // A disabled button is refused here, before any action is sent, as it would not react to a
    // user either.
    if (!found || !hasState(found.get(), ATSPI_STATE_ENABLED))
        return false;
    const GRef<AtspiAction> action(atspi_accessible_get_action_iface(found.get()));
    if (!action)
        return false;
    GErrorSlot error;
    const int count = atspi_action_get_n_actions(action.get(), error.out());
    // An error while counting the actions ends the loop before it starts, and the press fails.
    for (int i = 0; !error && i < count; ++i) {
        // Each name has its own error slot, so one unreadable name skips that action without
        // stopping the search.
        GErrorSlot nameError;
        const GChars name(atspi_action_get_action_name(action.get(), i, nameError.out()));
        const QString actionName = nameError || !name ? QString() : QString::fromUtf8(name.get());
        if (actionName.compare("press", Qt::CaseInsensitive) != 0 &&
            actionName.compare("click", Qt::CaseInsensitive) != 0)
            continue;
        GErrorSlot doError;
        // The first action named "press" or "click", in any case, decides the result; a failure
        // does not lead to trying another.
        return atspi_action_do_action(action.get(), i, doError.out()) && !doError;
    }
    return false;
}

bool ParlinoApp::insert(const QString& title, const QString& field, const QString& text) {
    // Plain and password fields report different roles, so several are accepted.
    const Accessible found = showingIn(
        pid(), title, {ATSPI_ROLE_ENTRY, ATSPI_ROLE_PASSWORD_TEXT, ATSPI_ROLE_TEXT}, field);
    // Any outcome other than inserted counts as a failure.
    return found && insertAtCaret(found.get(), QStringLiteral("Qt"), text) == Insert::inserted;
}

std::optional<QString> ParlinoApp::labelText(const QString& title,
                                             const QString& description) const {
    // A label's name is the very text being asked for, so the search goes by description and
    // leaves the name open. A label with empty text gives an empty string, not nullopt.
    const Accessible found = showingIn(pid(), title, {ATSPI_ROLE_LABEL}, QString(), description);
    if (!found)
        return std::nullopt;
    return nameOf(found.get());
}

QString ParlinoApp::describe(const QString& title) const {
    QString lines;
    const Accessible window = windowOf(pid(), title);
    // The visitor returns false each time, so the walk does not stop at a match and covers the
    // showing elements up to its limit. Without the window the result is empty.
    walkShowing(window.get(), [&](AtspiAccessible* element, int depth) {
        GErrorSlot error;
        const GChars role(atspi_accessible_get_role_name(element, error.out()));
        // Two spaces for each level: a disabled button at depth 2 starts with four spaces and
        // reads like push button "Save" [disabled].
        lines += QString(depth * 2, QLatin1Char(' ')) + QString::fromUtf8(role ? role.get() : "?") +
                 QStringLiteral(" \"") + nameOf(element) + QLatin1Char('"');
        if (const QString description = descriptionOf(element); !description.isEmpty())
            lines += QStringLiteral(" (") + description + QLatin1Char(')');
        if (!hasState(element, ATSPI_STATE_ENABLED))
            lines += QStringLiteral(" [disabled]");
        lines += QLatin1Char('\n');
        return false;
    });
    return lines;
}
