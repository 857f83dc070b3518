// A stand-in for a web browser on the accessibility bus: one X window and a small accessible
// tree served over AT-SPI's D-Bus protocol, with a document that exposes an address and a
// focused entry some levels below it.
//   parlino_fake_browser <instance> <class> <DocURL|URI> <address> <levels>
// Prints "ready" once the window is mapped and the tree is registered.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QStringList>

#include <atspi/atspi-constants.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

// Answers raw D-Bus calls for a whole subtree of accessible objects without having a QObject for
// each of them. main opens the X window, joins the accessibility bus, registers Tree for the path
// prefix, announces the root with Embed and hands the desktop reference from the reply back to the
// tree. From then on the event loop passes calls to Tree::handleMessage, which turns the object
// path into a node index and lets reply compute the answer. That index ties the parts together: it
// is the position in m_nodes, the link between nodes and, except for the root, the last part of
// the path.
struct ObjectRef {
    QString service;
    QDBusObjectPath path;
};
Q_DECLARE_METATYPE(ObjectRef)

QDBusArgument& operator<<(QDBusArgument& argument, const ObjectRef& ref) {
    // The structure brackets make this one value of signature (so), a bus name with an object
    // path. Without them the two would be marshalled as separate values.
    argument.beginStructure();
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

// Links are positions in Tree::m_nodes rather than pointers, so they stay valid while the vector
// grows.
struct Node {
    AtspiRole role;
    std::vector<AtspiStateType> states;
    int parent; // -1: the desktop
    std::vector<int> children;
};

class Tree : public QDBusVirtualObject {
public:
    // Builds the tree from the top down, since add() needs the parent to exist. With levels 3 the
    // indices are: 0 application, 1 frame, 2 document, 3 and 4 panels, 5 entry. The document is
    // then the third ancestor of the entry.
    Tree(QString attribute, QString address, int levels)
        : m_attribute(std::move(attribute)), m_address(std::move(address)) {
        const std::vector<AtspiStateType> shown = {ATSPI_STATE_ENABLED, ATSPI_STATE_SENSITIVE,
                                                   ATSPI_STATE_VISIBLE, ATSPI_STATE_SHOWING};
        add(ATSPI_ROLE_APPLICATION, {}, -1);
        auto frame = shown;
        frame.push_back(ATSPI_STATE_ACTIVE);
        add(ATSPI_ROLE_FRAME, frame, 0);
        m_document = add(ATSPI_ROLE_DOCUMENT_WEB, shown, 1);
        int parent = m_document;
        for (int level = 1; level < levels; ++level)
            parent = add(ATSPI_ROLE_PANEL, shown, parent);
        auto entry = shown;
        entry.insert(entry.end(),
                     {ATSPI_STATE_FOCUSABLE, ATSPI_STATE_FOCUSED, ATSPI_STATE_EDITABLE});
        // With no levels between them, the document itself takes the focus and no entry is added.
        if (levels == 0)
            m_nodes[size_t(m_document)].states = entry;
        else
            add(ATSPI_ROLE_ENTRY, entry, parent);
    }

    void setDesktop(const ObjectRef& desktop) { m_desktop = desktop; }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const int index = indexOf(message.path());
        // False leaves the call to QtDBus, as for a path this tree does not have.
        if (index < 0)
            return false;
        const std::optional<QVariantList> answer = reply(index, message);
        connection.send(
            answer ? message.createReply(*answer)
                   : message.createErrorReply(QDBusError::UnknownMethod, message.member()));
        return true;
    }

private:
    int add(AtspiRole role, std::vector<AtspiStateType> states, int parent) {
        const int index = int(m_nodes.size());
        // The node's own index was taken before this push, and its parent learns it just below, so
        // both directions of the link agree.
        m_nodes.push_back({role, std::move(states), parent, {}});
        if (parent >= 0)
            m_nodes[size_t(parent)].children.push_back(index);
        return index;
    }

    // The root is reachable only as ".../root": ".../0" is refused, so a node has just one path.
    // The bare prefix leaves an empty string, which fails the number conversion and gives -1 as
    // well.
    int indexOf(const QString& path) const {
        if (path == prefix + "/root")
            return 0;
        bool ok = false;
        const int index = path.mid(prefix.size() + 1).toInt(&ok);
        return ok && index > 0 && index < int(m_nodes.size()) ? index : -1;
    }

    // The inverse of indexOf. The root's parent is -1, which stands for the desktop object owned
    // by another bus client.
    ObjectRef ref(int index) const {
        if (index < 0)
            return m_desktop;
        const QString path = index == 0 ? prefix + "/root" : prefix + '/' + QString::number(index);
        return {QDBusConnection(connectionName()).baseService(), QDBusObjectPath(path)};
    }

    // Must match the name main gives to connectToBus, because ref() looks the connection up by it
    // to learn the unique bus name.
    static QString connectionName() { return "a11y"; }

    QVariant property(int index, const QString& interface, const QString& name) const {
        const Node& node = m_nodes[size_t(index)];
        if (interface == accessibleInterface) {
            // A null QString still makes a valid QVariant, so these properties are answered with
            // an empty string. The invalid QVariant at the end of the method is what reply() turns
            // into an error.
            if (name == "Name" || name == "Description" || name == "Locale" ||
                name == "AccessibleId" || name == "HelpText")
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

    // No value means the call is not supported or its argument is out of range; handleMessage then
    // sends an error, so the caller isn't left waiting for a timeout.
    std::optional<QVariantList> reply(int index, const QDBusMessage& message) const {
        const Node& node = m_nodes[size_t(index)];
        const QString member = message.member();
        const QVariantList in = message.arguments();
        if (message.interface() == "org.freedesktop.DBus.Properties" && member == "Get") {
            // The arguments are the interface and the property name. Missing ones become empty
            // strings, match nothing and end in an error.
            const QVariant value = property(index, in.value(0).toString(), in.value(1).toString());
            if (!value.isValid())
                return std::nullopt;
            return QVariantList{QVariant::fromValue(QDBusVariant(value))};
        }
        if (message.interface() == accessibleInterface) {
            if (member == "GetRole")
                return QVariantList{uint(node.role)};
            if (member == "GetState") {
                // The state set travels as two 32-bit words. The states used in this tree all have
                // numbers below 32, so the high word stays 0; a higher state would need to be set
                // in the second word.
                uint low = 0;
                for (AtspiStateType state : node.states)
                    low |= 1u << uint(state);
                return QVariantList{QVariant::fromValue(QList<uint>{low, 0})};
            }
            if (member == "GetInterfaces") {
                QStringList interfaces{accessibleInterface};
                if (index == 0)
                    interfaces << applicationInterface;
                // Only this node offers the document interface, and calls to that interface on
                // other nodes fail in the same way.
                if (index == m_document)
                    interfaces << documentInterface;
                return QVariantList{interfaces};
            }
            if (member == "GetChildAtIndex") {
                const int child = in.value(0).toInt();
                if (child < 0 || child >= int(node.children.size()))
                    return std::nullopt;
                return QVariantList{QVariant::fromValue(ref(node.children[size_t(child)]))};
            }
            if (member == "GetIndexInParent") {
                if (node.parent < 0)
                    return QVariantList{0};
                const auto& siblings = m_nodes[size_t(node.parent)].children;
                return QVariantList{
                    int(std::find(siblings.begin(), siblings.end(), index) - siblings.begin())};
            }
            if (member == "GetApplication")
                return QVariantList{QVariant::fromValue(ref(0))};
            if (member == "GetAttributes")
                return QVariantList{QVariant::fromValue(QMap<QString, QString>())};
        }
        if (message.interface() == documentInterface && index == m_document) {
            // An attribute other than the configured one gives an empty string, not an error.
            // Started with "URI", the document answers "" to "DocURL".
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
    // Reported as the root's parent until setDesktop() supplies the real one.
    ObjectRef m_desktop{"", QDBusObjectPath("/org/a11y/atspi/null")};
};

struct DisplayClose {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// A plain top-level window that says which process it belongs to and what class it has.
Window openWindow(Display* display, const QByteArray& instance, const QByteArray& wmClass) {
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 200, 0, 0, 0xffffff);
    // XClassHint wants writable char pointers, so the const arguments are copied first; the copies
    // have to live until XSetClassHint returns.
    QByteArray name = instance, type = wmClass;
    XClassHint hint{name.data(), type.data()};
    XSetClassHint(display, window, &hint);
    // Xlib reads format 32 property data as an array of long, even where long has 64 bits. A pid_t
    // passed here directly would be read past its end.
    const auto pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(display, window);
    // Nothing else here pumps the X connection, so without the flush the requests could stay in
    // Xlib's buffer and the window would never appear.
    XFlush(display);
    return window;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return 2;
    // QtDBus can marshal these types inside a QVariant only once they are registered, so this
    // comes before the first message that carries one.
    qDBusRegisterMetaType<ObjectRef>();
    qDBusRegisterMetaType<QMap<QString, QString>>();

    // Held until main ends, because closing the connection would destroy the window.
    const std::unique_ptr<Display, DisplayClose> display(XOpenDisplay(nullptr));
    if (!display)
        return 1;
    openWindow(display.get(), args[1].toUtf8(), args[2].toUtf8());

    // The accessibility bus is separate from the session bus, which is only asked for its address.
    const QDBusMessage address = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
    if (address.type() != QDBusMessage::ReplyMessage)
        return 1;
    QDBusConnection bus =
        QDBusConnection::connectToBus(address.arguments().value(0).toString(), "a11y");
    Tree tree(args[3], args[4], args[5].toInt());
    // SubPath routes the paths below the prefix to the tree too. Registering before Embed means
    // the objects are in place when the registry learns of them.
    if (!bus.isConnected() || !bus.registerVirtualObject(prefix, &tree, QDBusConnection::SubPath))
        return 1;

    QDBusMessage embed = QDBusMessage::createMethodCall("org.a11y.atspi.Registry", prefix + "/root",
                                                        "org.a11y.atspi.Socket", "Embed");
    embed << QVariant::fromValue(ObjectRef{bus.baseService(), QDBusObjectPath(prefix + "/root")});
    const QDBusMessage embedded = bus.call(embed);
    if (embedded.type() != QDBusMessage::ReplyMessage)
        return 1;
    ObjectRef desktop;
    // QtDBus delivers a struct in a reply as a QDBusArgument, to be unpacked by the operator
    // above.
    embedded.arguments().value(0).value<QDBusArgument>() >> desktop;
    tree.setDesktop(desktop);

    std::puts("ready");
    // Stdout is block-buffered when it is a pipe, so a reader waiting for this line would
    // otherwise not see it.
    std::fflush(stdout);
    return app.exec();
}
