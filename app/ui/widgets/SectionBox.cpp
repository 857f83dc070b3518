/*
 * Stacks a bold heading over an initially empty body layout, which callers fill through body(),
 * and paints a faint rounded background behind both.
 */
#include "ui/widgets/SectionBox.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

SectionBox::SectionBox(const QString& heading, QWidget* parent)
    : QFrame(parent), m_heading(new QLabel(heading, this)), m_body(new QVBoxLayout) {
    QFont font = m_heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.1);
    m_heading->setFont(font);
    // The accessible name is a separate copy of the text, so setHeading() has to update both.
    m_heading->setAccessibleName(heading);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(19, 19, 19, 19);
    layout->setSpacing(15);
    layout->addWidget(m_heading);
    layout->addLayout(m_body);
    m_body->setContentsMargins(0, 0, 0, 0);
    // Maximum lets the card shrink but not grow past its height hint, so spare height on a page
    // does not stretch it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void SectionBox::setHeading(const QString& heading) {
    m_heading->setText(heading);
    m_heading->setAccessibleName(heading);
}

QString SectionBox::heading() const {
    return m_heading->text();
}

void SectionBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    // Six percent of the text colour slightly darkens a light window and lightens a dark one.
    fill.setAlphaF(0.06);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 18, 18);
    painter.fillPath(path, fill);
}
