#include "ParlinoApp.h"

#include "Desktop.h"
#include "platform/linux/insertion/Accessibility.h"

#include <QTest>

#include "platform/linux/x11/XSupport.h"
#include <X11/Xatom.h>

#include <memory>
#include <vector>

using namespace Insertion;

namespace {

constexpr QSize overlaySize{380, 76};
// The label of the overlay's only button, in English.
const char* const closeLabel = "Dismiss or cancel";

QString nameOf(AtspiAccessible* element) {
    GErrorSlot error;
    const GChars name(atspi_accessible_get_name(element, error.out()));
    return error || !name ? QString() : QString::fromUtf8(name.get());
}

// The first element, depth first, with that role and name.
Accessible find(AtspiAccessible* root, AtspiRole role, const QString& name) {
    std::vector<Accessible> pending;
    pending.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(root)));
    while (!pending.empty()) {
        Accessible element = std::move(pending.back());
        pending.pop_back();
        if (roleOf(element.get()) == role && nameOf(element.get()) == name)
            return element;
        GErrorSlot error;
        const int count = atspi_accessible_get_child_count(element.get(), error.out());
        for (int i = error ? -1 : count - 1; i >= 0; --i) {
            GErrorSlot childError;
            Accessible child(
                atspi_accessible_get_child_at_index(element.get(), i, childError.out()));
            if (!childError && child)
                pending.push_back(std::move(child));
        }
    }
    return nullptr;
}

// The overlay's button, found afresh each time: the overlay is made on first use and its
// widgets' names change with the language.
Accessible closeButtonOf(qint64 pid) {
    const Accessible application = applicationOfProcess(pid);
    if (!application)
        return nullptr;
    atspi_accessible_clear_cache(application.get());
    return find(application.get(), ATSPI_ROLE_PUSH_BUTTON, QString::fromLatin1(closeLabel));
}

std::vector<Window> childrenOf(Display* display, Window window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return {};
    const XData<Window> owned(children);
    return std::vector<Window>(children, children + count);
}

bool viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

} // namespace

ParlinoApp::~ParlinoApp() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(2000);
}

bool ParlinoApp::terminate() {
    m_process.terminate();
    return m_process.waitForFinished(10000) && m_process.exitStatus() == QProcess::NormalExit &&
           m_process.exitCode() == 0;
}

bool ParlinoApp::start(const QProcessEnvironment& extra) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(extra);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(QStringLiteral(PARLINO_BINARY), {});
    return m_process.waitForStarted();
}

bool ParlinoApp::ownsActiveWindow() const {
    Display* display = Desktop::display();
    XErrorTrap trap(display);
    const auto owner = longProperty(display, Desktop::activeWindow(), "_NET_WM_PID", XA_CARDINAL);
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
        const bool inTray =
            outerTray || byteProperty(display, window, "WM_CLASS", XA_STRING).contains("trayer");
        const auto owner = longProperty(display, window, "_NET_WM_PID", XA_CARDINAL);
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
        if (owner.empty() || qint64(owner.front()) != pid())
            continue;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) &&
            attributes.map_state == IsViewable &&
            QSize(attributes.width, attributes.height) == overlaySize)
            return window;
    }
    return 0;
}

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
    if (!window || !XGetWindowAttributes(display, window, &attributes) ||
        !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return {};
    return {x, y, attributes.width, attributes.height};
}

QRect ParlinoApp::workArea() {
    Display* display = Desktop::display();
    const auto area =
        longProperty(display, DefaultRootWindow(display), "_NET_WORKAREA", XA_CARDINAL);
    if (area.size() < 4)
        return {};
    return {int(area[0]), int(area[1]), int(area[2]), int(area[3])};
}

QString ParlinoApp::overlayText() const {
    const Accessible button = closeButtonOf(pid());
    if (!button)
        return {};
    // The text is the button's sibling in the overlay's one row.
    GErrorSlot error;
    const Accessible row(atspi_accessible_get_parent(button.get(), error.out()));
    if (error || !row)
        return {};
    const int count = atspi_accessible_get_child_count(row.get(), error.out());
    for (int i = 0; !error && i < count; ++i) {
        GErrorSlot childError;
        const Accessible child(atspi_accessible_get_child_at_index(row.get(), i, childError.out()));
        if (!childError && child && roleOf(child.get()) == ATSPI_ROLE_LABEL)
            return nameOf(child.get());
    }
    return {};
}

QRect ParlinoApp::closeButton() const {
    const Accessible button = closeButtonOf(pid());
    if (!button)
        return {};
    GRef<AtspiComponent> component(atspi_accessible_get_component_iface(button.get()));
    if (!component)
        return {};
    GErrorSlot error;
    const std::unique_ptr<AtspiRect, GFree> box(
        atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.out()));
    if (error || !box)
        return {};
    return {box->x, box->y, box->width, box->height};
}
