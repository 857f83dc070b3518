// The focused window read from sway's tree, as `swaymsg -t get_tree` prints it.
#include "platform/linux/wayland/SwayTree.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Text that is not valid JSON gives an empty object, not an error.
QJsonObject tree(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Works on literal trees, so no running sway is needed.
class SwayTreeTest : public QObject {
    Q_OBJECT
private slots:
    // Where "found" is false the remaining columns are only fillers, which the test never reads.
    void focusedWindow_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("found");
        QTest::addColumn<qulonglong>("id");
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<QString>("applicationId");
        QTest::addColumn<QString>("title");

        // The focused window lies four levels below the root, next to an unfocused one with
        // another id and pid. The container around it has neither an id nor a "focused" key, so
        // the search must pass through such nodes.
        QTest::newRow("tiled Wayland window, deep in the tree")
            << QByteArray(R"({"type":"root","nodes":[{"type":"output","nodes":[
                 {"type":"workspace","nodes":[{"type":"con","id":4,"focused":false,"pid":10},
                 {"type":"con","nodes":[{"type":"con","id":7,"focused":true,"pid":42,
                  "app_id":"org.gnome.TextEditor","name":"Notes",
                  "rect":{"x":0,"y":0,"width":640,"height":800}}]}]}]}]})")
            << true << 7ull << qint64(42) << "org.gnome.TextEditor"
            << "Notes";
        // Floating windows hang under "floating_nodes", which a search of "nodes" alone would
        // miss. With "app_id" null the class stands in for it: "XTerm", not the instance "xterm".
        QTest::newRow("floating XWayland window: its X class")
            << QByteArray(R"({"type":"root","nodes":[{"type":"workspace","floating_nodes":[
                 {"type":"floating_con","id":9,"focused":true,"pid":77,"app_id":null,
                  "name":"xterm","window_properties":{"class":"XTerm","instance":"xterm"}}]}]})")
            << true << 9ull << qint64(77) << "XTerm"
            << "xterm";
        // "focused" alone does not make a window: here it is set on the workspace itself, so the
        // result must be empty.
        QTest::newRow("an empty workspace has the focus")
            << QByteArray(R"({"type":"root","nodes":[{"type":"workspace","focused":true,
                 "nodes":[]}]})")
            << false << 0ull << qint64(0) << ""
            << "";
        // A missing "focused" key counts as false.
        QTest::newRow("nothing focused")
            << QByteArray(R"({"type":"root","nodes":[{"type":"con","id":3,"pid":5}]})") << false
            << 0ull << qint64(0) << ""
            << "";
    }
    void focusedWindow() {
        QFETCH(QByteArray, json);
        QFETCH(bool, found);
        const auto window = SwayTree::focusedWindow(tree(json.constData()));
        QCOMPARE(window.has_value(), found);
        // Leaves before the optional is dereferenced, which is undefined when it is empty.
        if (!found)
            return;
        QFETCH(qulonglong, id);
        QFETCH(qint64, pid);
        QFETCH(QString, applicationId);
        QFETCH(QString, title);
        // QCOMPARE wants the same type on both sides, hence the cast to the column's type here and
        // the optional around the application id below.
        QCOMPARE(qulonglong(window->window), id);
        QCOMPARE(window->pid, pid);
        QCOMPARE(window->applicationId, std::optional<QString>(applicationId));
        QCOMPARE(window->title, title);
    }
};

QTEST_GUILESS_MAIN(SwayTreeTest)
#include "tst_sway_tree.moc"
