#pragma once

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;

// A row of joined buttons of which exactly one is chosen, drawn from the palette so the chosen
// one stands out in light, dark and high-contrast schemes alike. Each segment is a checkable
// button, so keyboard and assistive technology reach it like any other.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(QWidget* parent = nullptr);

    // Adds a segment for the value `id`; the segment's object name is `name`.
    QAbstractButton* addSegment(int id, const QString& name);
    QAbstractButton* segment(int id) const;
    QList<QAbstractButton*> segments() const;

    void setText(int id, const QString& text);
    // Shows the value as chosen without announcing it; an id no segment has clears the choice.
    void setCurrent(int id);
    int current() const;

signals:
    // The user chose a segment.
    void chosen(int id);

private:
    QButtonGroup* m_group;
    QHBoxLayout* m_row;
};
