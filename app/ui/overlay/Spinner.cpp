/*
 * Draws a three-quarter ring that a timer turns by 12 degrees every 40 ms, one turn in 1.2
 * seconds, and that ticks only between show and hide.
 */
#include "ui/overlay/Spinner.h"

#include <QPainter>

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(16, 16);
    m_tick.setInterval(40);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::WindowText), 2.0, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    // Qt counts sixteenths of a degree, counterclockwise; the minus turns the arc clockwise.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent*) {
    m_tick.start();
}
void Spinner::hideEvent(QHideEvent*) {
    m_tick.stop();
}
