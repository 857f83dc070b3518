// An application with a hand-made accessible tree, served over AT-SPI's D-Bus protocol, and one
// plain X window: a browser stand-in for the Gmail check, and a field that takes no direct
// insertion for the paste path.
//   parlino_fake_accessible <instance> <class> <levels> <entry|password|terminal|button|hidden>
//   [<attribute> <address>]
// The tree is frame → document (exposing the address under the attribute, "DocURL" or "URI") →
// panels → the focused element, `levels` below the document (0: the document has the focus).
// "hidden" is an entry whose focus a keyboard grab hides, as GTK hides it. Entries report
// themselves editable, terminals and buttons do not. The window and the frame share a title;
// the frame tells no extents, as GTK 4's tell none on the screen.
// The focused element offers no EditableText. Prints "ready <window id>" once the window is
// mapped and the tree registered; then, for each paste chord the window receives,
// {"chord":…,"text":…} with what the selection it pastes from held.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QStringList>

#include <atspi/atspi-constants.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

// The way AT-SPI names an object on the bus: the connection that serves it and its path there. The
// two stream operators below carry it as a D-Bus structure of string and object path.
struct ObjectRef {
    QString service;
    QDBusObjectPath path;
};
// Lets the reference travel inside a QVariant, which replies and property values are built from.
Q_DECLARE_METATYPE(ObjectRef)

QDBusArgument& operator<<(QDBusArgument& argument, const ObjectRef& ref) {
    argument.beginStructure();
    // The order of the fields makes up the D-Bus signature (so); the reading operator must keep
    // the same order.
    argument << ref.service << ref.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ObjectRef& ref) {
    argument.beginStructure();
    argument >> ref.service >> ref.path;
    argument.endStructure();
    return argument;
}

namespace {

const QString prefix = "/org/a11y/atspi/accessible";
const QString accessibleInterface = "org.a11y.atspi.Accessible";
const QString documentInterface = "org.a11y.atspi.Document";
const QString applicationInterface = "org.a11y.atspi.Application";
const QString title = "Parlino stand-in";

// One element of the tree. Nodes refer to each other by their index in Tree::m_nodes, and that
// index is also the last part of their object path.
struct Node {
    AtspiRole role;
    std::vector<AtspiStateType> states;
    int parent; // -1: the desktop
    std::vector<int> children;
};

// Holds the whole tree in one vector and answers the D-Bus calls for all its paths. The nodes are
// fixed once the constructor ends; only the desktop reference is filled in later. A call goes from
// handleMessage() through indexOf() to reply(), which turns to property() for property reads.
class Tree : public QDBusVirtualObject {
public:
    // A hidden focus is how GTK shows a window while another client grabs the keyboard: the
    // window is not active and nothing in it is focused.
    Tree(AtspiRole focusedRole, bool hiddenFocus, int levels, QString attribute, QString address)
        : m_attribute(std::move(attribute)), m_address(std::move(address)) {
        const std::vector<AtspiStateType> shown = {ATSPI_STATE_ENABLED, ATSPI_STATE_SENSITIVE,
                                                   ATSPI_STATE_VISIBLE, ATSPI_STATE_SHOWING};
        // The order matters: the application becomes node 0, the frame node 1 and the document
        // node 2. The paths and the frame's name rely on the first two numbers.
        add(ATSPI_ROLE_APPLICATION, {}, -1);
        auto frame = shown;
        if (!hiddenFocus)
            frame.push_back(ATSPI_STATE_ACTIVE);
        add(ATSPI_ROLE_FRAME, frame, 0);
        m_document = add(ATSPI_ROLE_DOCUMENT_WEB, shown, 1);
        int parent = m_document;
        // Adds one panel fewer than levels, because the focused element is the last step. With
        // levels 3 the panels are nodes 3 and 4 and the focused element is node 5, three below the
        // document; with levels 1 it hangs directly under the document.
        for (int level = 1; level < levels; ++level)
            parent = add(ATSPI_ROLE_PANEL, shown, parent);
        auto focused = shown;
        focused.push_back(ATSPI_STATE_FOCUSABLE);
        if (!hiddenFocus)
            focused.push_back(ATSPI_STATE_FOCUSED);
        if (focusedRole == ATSPI_ROLE_ENTRY || focusedRole == ATSPI_ROLE_PASSWORD_TEXT)
            focused.push_back(ATSPI_STATE_EDITABLE);
        // Here the document itself takes the focused states but keeps its web document role; the
        // requested role then only decides whether it is editable.
        if (levels == 0)
            m_nodes[size_t(m_document)].states = focused;
        else
            add(focusedRole, focused, parent);
    }

    // The registry names the desktop only in its answer to Embed, after the tree is registered.
    // Until then the application's parent is the null reference.
    void setDesktop(const ObjectRef& desktop) { m_desktop = desktop; }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const int index = indexOf(message.path());
        // False tells Qt that no object lives at this path, and Qt sends the error itself.
        if (index < 0)
            return false;
        const std::optional<QVariantList> answer = reply(index, message);
        // Each call to a known node gets an answer, an error if need be, so that a client never
        // waits for its timeout.
        connection.send(
            answer ? message.createReply(*answer)
                   : message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        return true;
    }

private:
    // Appends a node and enters it in its parent's children, which keeps both directions in step.
    // The parent has to exist already; -1 leaves the node without one.
    int add(AtspiRole role, std::vector<AtspiStateType> states, int parent) {
        const int index = int(m_nodes.size());
        m_nodes.push_back({role, std::move(states), parent, {}});
        if (parent >= 0)
            m_nodes[size_t(parent)].children.push_back(index);
        return index;
    }

    int indexOf(const QString& path) const {
        if (path == prefix + "/root")
            return 0;
        bool ok = false;
        // For a path ending in "/3" the text after the slash gives node 3. Zero is refused because
        // the application answers only to "/root", and text that is no number fails through ok.
        const int index = path.mid(prefix.size() + 1).toInt(&ok);
        return ok && index > 0 && index < int(m_nodes.size()) ? index : -1;
    }

    // The reverse of indexOf(), with -1 standing for the desktop, which belongs to another
    // process.
    ObjectRef ref(int index) const {
        if (index < 0)
            return m_desktop;
        const QString path = index == 0 ? prefix + "/root" : prefix + '/' + QString::number(index);
        // Looks up the open connection by its name and takes its unique bus name, so it works only
        // after main() has connected under that same name.
        return {QDBusConnection(connectionName()).baseService(), QDBusObjectPath(path)};
    }

    static QString connectionName() { return "a11y"; }

    // An invalid QVariant means that the property is unknown and becomes an error in reply(). An
    // empty QString is still a valid value, so an unnamed node answers with an empty name.
    QVariant property(int index, const QString& interface, const QString& name) const {
        const Node& node = m_nodes[size_t(index)];
        if (interface == accessibleInterface) {
            if (name == "Name")
                return index == 1 ? title : QString();
            if (name == "Description" || name == "Locale" || name == "AccessibleId" ||
                name == "HelpText")
                return QString();
            if (name == "Parent")
                return QVariant::fromValue(ref(node.parent));
            if (name == "ChildCount")
                return int(node.children.size());
        } else if (interface == applicationInterface) {
            if (name == "ToolkitName")
                return QString("FakeBrowser");
            if (name == "Version" || name == "AtspiVersion")
                return QString("2.1");
            if (name == "Id")
                return 0;
        } else if (interface == documentInterface) {
            if (name == "CurrentPageNumber" || name == "PageCount")
                return 0;
        }
        return {};
    }

    // Returns the arguments of the reply, or nothing for a call that this node does not support,
    // which handleMessage() turns into an error.
    std::optional<QVariantList> reply(int index, const QDBusMessage& message) const {
        const Node& node = m_nodes[size_t(index)];
        const QString member = message.member();
        const QVariantList in = message.arguments();
        if (message.interface() == "org.freedesktop.DBus.Properties" && member == "Get") {
            const QVariant value = property(index, in.value(0).toString(), in.value(1).toString());
            if (!value.isValid())
                return std::nullopt;
            // Get returns its value wrapped in a D-Bus variant, whatever the type inside.
            return QVariantList{QVariant::fromValue(QDBusVariant(value))};
        }
        if (message.interface() == accessibleInterface) {
            if (member == "GetRole")
                return QVariantList{uint(node.role)};
            if (member == "GetState") {
                uint low = 0;
                // AT-SPI sends states as a bit set in two 32-bit words. Enabled (8), sensitive
                // (24), showing (25) and visible (30) give 0x43000100. The states used here are
                // all below 32, so the second word stays 0; a higher one would have to go there.
                for (AtspiStateType state : node.states)
                    low |= 1u << uint(state);
                return QVariantList{QVariant::fromValue(QList<uint>{low, 0})};
            }
            if (member == "GetInterfaces") {
                // Clients learn from this list what they may call. Naming neither Component nor
                // EditableText is what leaves the frame without extents and the focused element
                // without direct insertion.
                QStringList interfaces{accessibleInterface};
                if (index == 0)
                    interfaces << applicationInterface;
                if (index == m_document)
                    interfaces << documentInterface;
                return QVariantList{interfaces};
            }
            if (member == "GetChildAtIndex") {
                const int child = in.value(0).toInt();
                // An index out of range ends as a D-Bus error, not as a null reference.
                if (child < 0 || child >= int(node.children.size()))
                    return std::nullopt;
                return QVariantList{QVariant::fromValue(ref(node.children[size_t(child)]))};
            }
            if (member == "GetIndexInParent") {
                // The application has no siblings in this tree, so its index is simply 0.
                if (node.parent < 0)
                    return QVariantList{0};
                const auto& siblings = m_nodes[size_t(node.parent)].children;
                // The search finds the node because add() entered it in its parent's list.
                return QVariantList{
                    int(std::find(siblings.begin(), siblings.end(), index) - siblings.begin())};
            }
            if (member == "GetApplication")
                return QVariantList{QVariant::fromValue(ref(0))};
            // These are the element's own attributes, which stay empty; the address is exposed
            // through the Document interface below.
            if (member == "GetAttributes")
                return QVariantList{QVariant::fromValue(QMap<QString, QString>())};
        }
        if (message.interface() == documentInterface && index == m_document) {
            // Asking for another attribute gives an empty string, not an error, so a client can
            // try several names in turn.
            if (member == "GetAttributeValue")
                return QVariantList{in.value(0).toString() == m_attribute ? m_address : QString()};
            if (member == "GetAttributes")
                return QVariantList{
                    QVariant::fromValue(QMap<QString, QString>{{m_attribute, m_address}})};
            if (member == "GetLocale")
                return QVariantList{QString("en")};
        }
        return std::nullopt;
    }

    QString m_attribute, m_address;
    std::vector<Node> m_nodes;
    int m_document = 0;
    // AT-SPI's null path stands for no object until setDesktop() is called.
    ObjectRef m_desktop{"", QDBusObjectPath("/org/a11y/atspi/null")};
};

struct DisplayClose {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// A plain top-level window that says which process it belongs to and what class it has, and
// reports the paste chords typed into it with what they would paste.
class PasteWindow {
public:
    PasteWindow(Display* display, const QByteArray& instance, const QByteArray& wmClass)
        : m_display(display) {
        m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 200, 0, 0,
                                       0xffffff);
        // XClassHint takes writable character pointers, so the constant arguments are copied
        // first.
        QByteArray name = instance, type = wmClass;
        XClassHint hint{name.data(), type.data()};
        XSetClassHint(display, m_window, &hint);
        const QByteArray titleBytes = title.toUtf8();
        XChangeProperty(display, m_window, XInternAtom(display, "_NET_WM_NAME", False),
                        XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(titleBytes.constData()),
                        int(titleBytes.size()));
        // Xlib reads 32-bit properties from an array of long, even where long has 64 bits, so a
        // pid_t would be the wrong size. In a PID namespace getpid() gives the inner id, which the
        // window then names.
        const auto pid = static_cast<unsigned long>(getpid());
        XChangeProperty(display, m_window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        // Key presses have to be selected, whereas SelectionNotify is sent to the requesting
        // window without any mask.
        XSelectInput(display, m_window, KeyPressMask);
        // Mapped only after the class, title and process id are set, so a window manager finds
        // them when it first looks at the window.
        XMapWindow(display, m_window);
        XFlush(display);
        QObject::connect(&m_events, &QSocketNotifier::activated, [this] { readEvents(); });
    }

    Window id() const { return m_window; }

private:
    void readEvents() {
        // Runs until Xlib's own queue is empty as well. The atom lookups in keyPressed() can read
        // further events from the socket into that queue, and the notifier would not fire for
        // those.
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == KeyPress)
                keyPressed(event.xkey);
            else if (event.type == SelectionNotify)
                report(event.xselection);
        }
    }

    void keyPressed(XKeyEvent& key) {
        // Column 0 is the symbol without modifiers, so Ctrl+Shift+V still arrives as XK_v and not
        // as a capital V.
        const KeySym symbol = XLookupKeysym(&key, 0);
        // The modifier keys send presses of their own; they end here and leave the current chord
        // untouched.
        if (symbol != XK_v && symbol != XK_Insert)
            return;
        m_chord.clear();
        // The modifiers are written in a fixed order, so Ctrl+Shift+V always reads "ctrl+shift+v",
        // whichever was pressed first.
        if (key.state & ControlMask)
            m_chord += "ctrl+";
        if (key.state & ShiftMask)
            m_chord += "shift+";
        m_chord += symbol == XK_v ? "v" : "insert";
        // Shift+Insert pastes the primary selection, the others the clipboard.
        const char* selection = symbol == XK_Insert ? "PRIMARY" : "CLIPBOARD";
        // This only asks for the text. The selection's owner answers later with a SelectionNotify
        // event, and report() joins that answer with the chord kept in m_chord.
        XConvertSelection(m_display, XInternAtom(m_display, selection, False),
                          XInternAtom(m_display, "UTF8_STRING", False),
                          XInternAtom(m_display, "PARLINO_PASTE", False), m_window, key.time);
        XFlush(m_display);
    }

    void report(const XSelectionEvent& event) {
        QString text;
        // No property means that the selection has no owner or that the owner could not supply
        // UTF-8. The chord is still reported, with an empty text.
        if (event.property != None) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, remaining = 0;
            unsigned char* data = nullptr;
            // The length is counted in 32-bit units, so 1 << 16 allows 262144 bytes. True deletes
            // the property once it has been read to its end, which leaves the name free for the
            // next paste.
            XGetWindowProperty(m_display, m_window, event.property, 0, 1 << 16, True,
                               AnyPropertyType, &type, &format, &count, &remaining, &data);
            if (data) {
                text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(count));
                XFree(data);
            }
        }
        const QJsonObject line{{"chord", m_chord}, {"text", text}};
        // Compact JSON escapes line breaks inside the text and puts adds one at the end, so each
        // report is exactly one line for the reader.
        std::puts(QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        // Output to a pipe is held back in a buffer, so without the flush the waiting test would
        // not see the line.
        std::fflush(stdout);
    }

    // Borrowed from main(), which must keep it open as long as the window object lives. It has to
    // stay declared before m_events, whose initializer takes the socket number from it.
    Display* m_display;
    Window m_window = 0;
    QString m_chord;
    QSocketNotifier m_events{ConnectionNumber(m_display), QSocketNotifier::Read};
};

// Any other name gives an entry, and "hidden" relies on that; main() passes the hiding itself to
// the tree separately.
AtspiRole roleNamed(const QString& name) {
    if (name == "terminal")
        return ATSPI_ROLE_TERMINAL;
    if (name == "password")
        return ATSPI_ROLE_PASSWORD_TEXT;
    if (name == "button")
        return ATSPI_ROLE_PUSH_BUTTON;
    return ATSPI_ROLE_ENTRY;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program name counts too: five means the four required arguments, seven adds the
    // attribute and its address. Wrong usage exits with 2, a failed setup step with 1.
    if (args.size() != 5 && args.size() != 7)
        return 2;
    // Qt can send these two types over D-Bus only once they are registered, so this comes before
    // any reply can be built.
    qDBusRegisterMetaType<ObjectRef>();
    qDBusRegisterMetaType<QMap<QString, QString>>();

    // Declared before the window, so it is destroyed after it and the connection outlives its
    // user.
    const std::unique_ptr<Display, DisplayClose> display(XOpenDisplay(nullptr));
    if (!display)
        return 1;
    PasteWindow window(display.get(), args[1].toUtf8(), args[2].toUtf8());

    // Accessibility has a bus of its own; the session bus is asked only for its address.
    const QDBusMessage address = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
    if (address.type() != QDBusMessage::ReplyMessage)
        return 1;
    // The name must equal Tree::connectionName(), through which the tree finds its own bus name.
    QDBusConnection bus =
        QDBusConnection::connectToBus(address.arguments().value(0).toString(), "a11y");
    Tree tree(roleNamed(args[4]), args[4] == "hidden", args[3].toInt(), args.value(5),
              args.value(6));
    // SubPath sends calls for all paths under the prefix to this one object. It is registered
    // before Embed, so the root can already answer when the registry learns of it.
    if (!bus.isConnected() || !bus.registerVirtualObject(prefix, &tree, QDBusConnection::SubPath))
        return 1;

    QDBusMessage embed = QDBusMessage::createMethodCall("org.a11y.atspi.Registry", prefix + "/root",
                                                        "org.a11y.atspi.Socket", "Embed");
    // Embed hands our root to the registry, which puts the application under the desktop and
    // returns the desktop's reference.
    embed << QVariant::fromValue(ObjectRef{bus.baseService(), QDBusObjectPath(prefix + "/root")});
    const QDBusMessage embedded = bus.call(embed);
    if (embedded.type() != QDBusMessage::ReplyMessage)
        return 1;
    ObjectRef desktop;
    // The structure arrives still packed as a QDBusArgument, and the operator above unpacks it.
    embedded.arguments().value(0).value<QDBusArgument>() >> desktop;
    tree.setDesktop(desktop);

    // Printed last, because the test takes this line as the sign that both window and tree can be
    // used.
    std::printf("ready %lu\n", window.id());
    std::fflush(stdout);
    return app.exec();
}
