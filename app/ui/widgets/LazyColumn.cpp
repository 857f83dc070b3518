#include "ui/widgets/LazyColumn.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Rows made at a time; a batch fills more than a screen of most lists.
constexpr qsizetype batch = 8;
} // namespace

LazyColumn::LazyColumn(Make make, Show show, QWidget* parent)
    : QWidget(parent), m_make(std::move(make)), m_show(std::move(show)),
      m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void LazyColumn::setSpacing(int spacing) {
    m_layout->setSpacing(spacing);
}

QWidget* LazyColumn::row(qsizetype index) const {
    return index >= 0 && index < m_made.size() ? m_made[index] : nullptr;
}

void LazyColumn::setKeys(const QList<QUuid>& keys) {
    m_keys = keys;
    place(qMin(qMax(m_made.size(), batch), m_keys.size()));
    scheduleGrowth();
}

void LazyColumn::refreshRows() {
    for (qsizetype i = 0; i < m_made.size(); ++i)
        m_show(m_made[i], i);
}

void LazyColumn::makeRows(qsizetype count) {
    count = qMin(count, m_keys.size());
    if (count > m_made.size())
        place(count);
}

void LazyColumn::place(qsizetype count) {
    // Rows whose keys left are filled again for the keys that came: making a row costs far
    // more than filling one.
    QSet<QUuid> wanted;
    wanted.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        wanted.insert(m_keys[i]);
    QList<QWidget*> spare;
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (wanted.contains(it.key())) {
            ++it;
        } else {
            spare.append(it.value());
            it = m_rows.erase(it);
        }
    }
    QHash<QUuid, QWidget*> kept;
    QList<QWidget*> made;
    made.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QUuid& key = m_keys[i];
        QWidget* row = m_rows.take(key);
        if (!row && !spare.isEmpty())
            row = spare.takeLast();
        if (!row) {
            row = m_make(i);
            row->setParent(this);
        }
        m_show(row, i);
        kept.insert(key, row);
        made.append(row);
    }
    for (QWidget* gone : std::as_const(spare)) {
        gone->hide();
        gone->deleteLater(); // its own button may be the one being clicked
    }
    m_rows = std::move(kept);
    if (made == m_made)
        return;
    m_made = std::move(made);
    // Showing a widget lays out every visible ancestor again; with the column hidden while
    // its rows come, the window is laid out once instead of once per row.
    const bool visible = isVisible();
    const QPointer<QWidget> focus =
        isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : nullptr;
    if (visible)
        hide();
    while (QLayoutItem* item = m_layout->takeAt(0))
        delete item;
    for (QWidget* row : std::as_const(m_made)) {
        m_layout->addWidget(row);
        row->show(); // at once, not when the event loop next runs
    }
    if (visible)
        show();
    if (focus && focus->isVisible())
        focus->setFocus();
    orderTabs();
}

void LazyColumn::orderTabs() {
    // New rows join the window's focus chain at its end; put them after whatever comes before
    // the column, in row order, and leave what follows the column after them.
    QWidget* previous = nullptr;
    for (QWidget* widget = previousInFocusChain(); widget && widget != this;
         widget = widget->previousInFocusChain()) {
        if (!isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus)) {
            previous = widget;
            break;
        }
    }
    for (QWidget* row : std::as_const(m_made)) {
        for (QWidget* control : row->findChildren<QWidget*>()) {
            if (!(control->focusPolicy() & Qt::TabFocus))
                continue;
            if (previous)
                setTabOrder(previous, control);
            previous = control;
        }
    }
}

void LazyColumn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchScrollArea();
    scheduleGrowth();
}

void LazyColumn::watchScrollArea() {
    if (m_scrollArea)
        return;
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor)) {
            m_scrollArea = area;
            break;
        }
    }
    if (!m_scrollArea)
        return; // standing alone: rows come only when asked for
    // Tab moving into rows below the screen scrolls the area, which brings the next rows.
    QScrollBar* bar = m_scrollArea->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &LazyColumn::growIfNeeded);
    connect(bar, &QScrollBar::rangeChanged, this, &LazyColumn::scheduleGrowth);
    m_scrollArea->viewport()->installEventFilter(this);
}

bool LazyColumn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && m_scrollArea && watched == m_scrollArea->viewport())
        scheduleGrowth();
    return false;
}

void LazyColumn::scheduleGrowth() {
    if (m_growthScheduled)
        return;
    m_growthScheduled = true;
    // After the layout has placed the rows made so far.
    QTimer::singleShot(0, this, [this] {
        m_growthScheduled = false;
        growIfNeeded();
    });
}

void LazyColumn::growIfNeeded() {
    if (!m_scrollArea || !isVisible() || m_made.size() >= m_keys.size())
        return;
    // Measure the rows where the layout really puts them.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget* viewport = m_scrollArea->viewport();
    const int reach = 2 * viewport->height(); // the screen shown and the next one
    QWidget* last = m_made.isEmpty() ? nullptr : m_made.last();
    const int madeBottom =
        last ? last->mapTo(viewport, QPoint(0, last->height())).y() : mapTo(viewport, QPoint()).y();
    if (madeBottom > reach)
        return;
    place(qMin(m_made.size() + batch, m_keys.size()));
    scheduleGrowth();
}
