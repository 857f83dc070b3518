#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;
class QVBoxLayout;

// A column of rows for a long list, made only as they come into view: first enough rows to
// fill the visible part of the enclosing scroll area, then more as it scrolls towards the end.
// Rows are identified by a key, so a new list keeps the rows of the keys that stay (and what
// the user opened in them). Tab follows the rows in their order.
class LazyColumn : public QWidget {
    Q_OBJECT
public:
    // Makes the row for the key at `index`; show() then fills it.
    using Make = std::function<QWidget*(qsizetype index)>;
    // Puts the item at `index` into a row made for its key.
    using Show = std::function<void(QWidget* row, qsizetype index)>;

    LazyColumn(Make make, Show show, QWidget* parent = nullptr);

    void setSpacing(int spacing);
    // The keys of the rows in order. As many rows as before are made (at least one batch);
    // rows of keys that left are deleted.
    void setKeys(const QList<QUuid>& keys);
    const QList<QUuid>& keys() const { return m_keys; }
    // Fills every made row again, e.g. after a change of language.
    void refreshRows();

    // The rows made so far, in order; rows beyond are made as the user scrolls.
    qsizetype madeCount() const { return m_made.size(); }
    QWidget* row(qsizetype index) const;
    // Makes rows up to `count` (or all there are) without waiting for the scroll.
    void makeRows(qsizetype count);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place(qsizetype count);
    void growIfNeeded();
    void scheduleGrowth();
    void watchScrollArea();
    void orderTabs();

    Make m_make;
    Show m_show;
    QVBoxLayout* m_layout;
    QList<QUuid> m_keys;
    QList<QWidget*> m_made;
    QHash<QUuid, QWidget*> m_rows;
    QPointer<QAbstractScrollArea> m_scrollArea;
    bool m_growthScheduled = false;
};
