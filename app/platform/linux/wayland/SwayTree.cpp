/*
 * Asks sway for its layout tree by running swaymsg, then finds the focused window in the JSON and
 * copies its details out. The overload without arguments fetches and parses; the other works on
 * any tree passed to it and needs no running sway. Each failure along the way ends as nothing.
 */
#include "platform/linux/wayland/SwayTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace SwayTree {
namespace {

constexpr int answerTimeoutMs = 1000;

// Searches depth first: the node itself, then its tiled children, then its floating ones. A
// missing array reads as empty, so a leaf ends the recursion.
std::optional<QJsonObject> focusedNode(const QJsonObject& node) {
    if (node.value("focused").toBool())
        return node;
    for (const char* children : {"nodes", "floating_nodes"})
        for (const QJsonValue child : node.value(children).toArray())
            if (auto found = focusedNode(child.toObject()))
                return found;
    return std::nullopt;
}

} // namespace

bool running() {
    return qEnvironmentVariableIsSet("SWAYSOCK");
}

std::optional<Insertion::ActiveWindow> focusedWindow(const QJsonObject& tree) {
    const std::optional<QJsonObject> node = focusedNode(tree);
    if (!node)
        return std::nullopt;
    const QString type = node->value("type").toString();
    if (type != "con" && type != "floating_con")
        return std::nullopt;
    Insertion::ActiveWindow window;
    window.window = node->value("id").toVariant().toULongLong();
    window.pid = node->value("pid").toInteger();
    window.title = node->value("name").toString();
    const QJsonObject properties = node->value("window_properties").toObject();
    window.instance = properties.value("instance").toString();
    window.wmClass = properties.value("class").toString();
    // A null or missing app_id reads as empty, so the class is tried next; with neither,
    // applicationId stays unset.
    const QString appId = node->value("app_id").toString();
    if (!appId.isEmpty())
        window.applicationId = appId;
    else if (!window.wmClass.isEmpty())
        window.applicationId = window.wmClass;
    const QJsonObject rect = node->value("rect").toObject();
    window.bounds = QRect(rect.value("x").toInt(), rect.value("y").toInt(),
                          rect.value("width").toInt(), rect.value("height").toInt());
    return window;
}

std::optional<Insertion::ActiveWindow> focusedWindow() {
    if (!running())
        return std::nullopt;
    QProcess swaymsg;
    swaymsg.start("swaymsg", {"-r", "-t", "get_tree"});
    // The wait also fails when swaymsg could not be started.
    if (!swaymsg.waitForFinished(answerTimeoutMs) || swaymsg.exitCode() != 0)
        return std::nullopt;
    // Output that is not JSON gives an empty object, in which no node is focused.
    return focusedWindow(QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).object());
}

} // namespace SwayTree
