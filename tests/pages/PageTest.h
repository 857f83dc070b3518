#pragma once
// What the page tests share: finding controls and writing pictures of a page.

#include "Harness.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace PageTest {

// Width of the page column in a main window of its default size.
constexpr int pageWidth = 708;

// The child with this object name; fails the test when there is none.
template <typename T> T* child(const QObject* root, const QString& name) {
    if (!root)
        qFatal("no parent to look for %s in", qPrintable(name));
    T* found = root->findChild<T*>(name);
    if (!found)
        qFatal("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    return found;
}

// The controls Tab reaches on the page that assistive technology could not name.
inline QStringList unnamedControls(const QWidget* page) {
    QStringList unnamed;
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (!widget->isVisible() || !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << widget->objectName() + " (" + widget->metaObject()->className() + ")";
    }
    return unnamed;
}

// Places where Tab jumps against the reading order of the page (top to bottom, and left to
// right within a row), as "from -> to".
inline QStringList tabOrderJumps(QWidget* page) {
    const auto reachable = [&](QWidget* widget) {
        return page->isAncestorOf(widget) && widget->isVisible() &&
               (widget->focusPolicy() & Qt::TabFocus);
    };
    QList<QWidget*> chain;
    QWidget* first = page->nextInFocusChain();
    while (first != page && !reachable(first))
        first = first->nextInFocusChain();
    for (QWidget* widget = first; widget != page; widget = widget->nextInFocusChain()) {
        if (!reachable(widget))
            continue;
        if (chain.contains(widget))
            break;
        chain << widget;
    }
    QStringList jumps;
    for (qsizetype i = 1; i < chain.size(); ++i) {
        const QRect a(chain[i - 1]->mapTo(page, QPoint()), chain[i - 1]->size());
        const QRect b(chain[i]->mapTo(page, QPoint()), chain[i]->size());
        const bool below = b.top() >= a.bottom();
        const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom();
        if (!below && !(sameRow && b.left() > a.left()))
            jumps << chain[i - 1]->objectName() + " -> " + chain[i]->objectName();
    }
    return jumps;
}

inline void setLanguage(Harness& h, const QString& language) {
    h.change([&](Preferences& prefs) { prefs.language = language; });
}

// A page inside a window the size of the main window's page column, shown offscreen.
class Frame {
public:
    explicit Frame(QWidget* page) : m_window(std::make_unique<QWidget>()) {
        m_window->setAutoFillBackground(true);
        m_window->setBackgroundRole(QPalette::Window);
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(32, 32, 32, 32);
        layout->addWidget(page);
        layout->addStretch(1);
        m_window->resize(pageWidth + 64, 600);
        m_window->show();
        fit();
    }

    QWidget* window() const { return m_window.get(); }

    // Tall enough for everything the page shows now.
    void fit() {
        QApplication::processEvents();
        const int height = m_window->layout()->totalHeightForWidth(pageWidth + 64);
        m_window->resize(pageWidth + 64, height > 0 ? height : m_window->sizeHint().height());
        QApplication::processEvents();
    }

    // Writes a picture for a person to look at; the tests compare no pixels.
    void screenshot(const QString& name) {
        const QString dir = qEnvironmentVariable("PARLINO_SCREENSHOTS");
        if (dir.isEmpty())
            return;
        fit();
        QDir().mkpath(dir);
        QVERIFY(m_window->grab().save(dir + QStringLiteral("/page-") + name + ".png"));
    }

private:
    std::unique_ptr<QWidget> m_window;
};

} // namespace PageTest
