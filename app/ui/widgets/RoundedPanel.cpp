/*
 * Fills its rounded background from the current palette at each paint, so no colour is stored;
 * QFrame's own painting is not called, so a frame style would not show.
 */
#include "ui/widgets/RoundedPanel.h"

#include <QPainter>
#include <QPainterPath>

RoundedPanel::RoundedPanel(QPalette::ColorRole role, qreal opacity, qreal radius, QWidget* parent)
    : QFrame(parent), m_role(role), m_opacity(opacity), m_radius(radius) {}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(m_role);
    fill.setAlphaF(m_opacity);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, fill);
}
