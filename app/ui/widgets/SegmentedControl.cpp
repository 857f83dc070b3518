/*
 * Lays checkable buttons side by side in one exclusive button group, which holds the choice; the
 * control keeps no copy of it. Segments have to be added in display order, since addSegment()
 * appends to the row and adjusts the edge flags that paintEvent() reads. A click comes back
 * through the group's idClicked signal as chosen(), while setCurrent() checks a button without
 * raising it.
 */
#include "ui/widgets/SegmentedControl.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {

constexpr qreal radius = 6;

// One segment: its neighbours share its border, only the outer corners are round.
class Segment : public QPushButton {
public:
    explicit Segment(QWidget* parent) : QPushButton(parent) {
        setCheckable(true);
        setAutoExclusive(false); // the group keeps exactly one chosen
        setCursor(Qt::PointingHandCursor);
    }

    // A lone segment is both first and last and so has four round corners. addSegment() clears the
    // flags on the sides where two segments meet.
    bool first = true;
    bool last = true;

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // A font 14 pixels high would give 26 and is raised to 28; one 20 pixels high gives 32.
        const int height = std::max(metrics.height() + 12, 28);
        // The text is measured in the normal weight, so the width stays the same when a segment is
        // chosen. The 28 pixels of padding leave room for the wider demibold face.
        return {metrics.horizontalAdvance(text()) + 28, height};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& colors = palette();
        // Half a pixel of inset puts the one-pixel border fully inside the widget. A joined side
        // has no inset, so the two neighbours each draw half of the shared line.
        const QRectF box = QRectF(rect()).adjusted(first ? 0.5 : 0, 0.5, last ? -0.5 : 0, -0.5);

        QPainterPath outline;
        outline.addRoundedRect(box, radius, radius);
        // Square off the corners that meet a neighbour.
        QPainterPath inner;
        // A plain rectangle over the joined half fills in its two round corners. A middle segment
        // gets both halves and becomes a full rectangle.
        if (!first)
            inner.addRect(box.adjusted(0, 0, -box.width() / 2, 0));
        if (!last)
            inner.addRect(box.adjusted(box.width() / 2, 0, 0, 0));
        // Merging the shapes removes the rectangle's edge down the middle, which drawPath() would
        // otherwise stroke as a line.
        outline = outline.united(inner).simplified();

        // Tints of the text colour read on light and dark cards alike.
        const auto tint = [&](qreal alpha) {
            QColor color = colors.color(QPalette::WindowText);
            color.setAlphaF(alpha);
            return color;
        };
        const bool chosen = isChecked();
        // The opaque base comes first because the pressed and hover tints are translucent.
        painter.fillPath(outline, colors.color(QPalette::Button));
        if (chosen)
            painter.fillPath(outline, colors.color(QPalette::Highlight));
        else if (isDown())
            painter.fillPath(outline, tint(0.16));
        else if (underMouse() && isEnabled())
            painter.fillPath(outline, tint(0.08));
        painter.setPen(QPen(tint(0.28), 1));
        painter.drawPath(outline);

        painter.setPen(chosen ? colors.color(QPalette::HighlightedText)
                              : colors.color(QPalette::ButtonText));
        QFont face = font();
        if (chosen)
            face.setWeight(QFont::DemiBold);
        painter.setFont(face);
        painter.drawText(rect(), Qt::AlignCenter, text());

        if (hasFocus()) {
            // On a chosen segment the ring takes the text colour, since a highlight ring would
            // vanish on the highlight fill.
            QPen ring(colors.color(chosen ? QPalette::HighlightedText : QPalette::Highlight), 1.5);
            painter.setPen(ring);
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(2.5, 2.5, -2.5, -2.5), radius - 2, radius - 2);
        }
    }
};

} // namespace

SegmentedControl::SegmentedControl(QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this)), m_row(new QHBoxLayout(this)) {
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_group->setExclusive(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::chosen);
}

QAbstractButton* SegmentedControl::addSegment(int id, const QString& name) {
    auto* segment = new Segment(this);
    segment->setObjectName(name);
    // The previous segment has to be looked up before addButton(), or the new one would find
    // itself. For the first segment this asks for index -1, for which value() returns null. The
    // cast holds because only this method adds buttons, and they are Segments.
    if (auto* previous =
            static_cast<Segment*>(m_group->buttons().value(m_group->buttons().size() - 1))) {
        previous->last = false;
        segment->first = false;
        setTabOrder(previous, segment);
    }
    // An id of -1 would not be kept: the group takes it as a request to assign one, and current()
    // returns it when nothing is chosen.
    m_group->addButton(segment, id);
    m_row->addWidget(segment);
    return segment;
}

QAbstractButton* SegmentedControl::segment(int id) const {
    return m_group->button(id);
}

QList<QAbstractButton*> SegmentedControl::segments() const {
    return m_group->buttons();
}

void SegmentedControl::setText(int id, const QString& text) {
    if (QAbstractButton* button = m_group->button(id)) {
        button->setText(text);
        button->updateGeometry();
    }
}

void SegmentedControl::setCurrent(int id) {
    QAbstractButton* button = m_group->button(id);
    if (!button) {
        // An exclusive group keeps one button checked; clear it with the exclusivity off.
        m_group->setExclusive(false);
        for (QAbstractButton* other : m_group->buttons())
            other->setChecked(false);
        m_group->setExclusive(true);
        return;
    }
    // The blocker silences the group's toggle signals; the exclusive group still unchecks the
    // button chosen before.
    const QSignalBlocker quiet(m_group);
    button->setChecked(true);
}

int SegmentedControl::current() const {
    return m_group->checkedId();
}
