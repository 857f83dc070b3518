/*
 * Renders the SVG mark to a pixmap, recolours it and hands it out as a widget's picture or as an
 * icon. Both paths go through renderMark(), which paints afresh on each call, so a new colour
 * needs only a repaint.
 */
#include "ui/overlay/VoiceGlyph.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

QPixmap renderMark(const QColor& color, QSize size, qreal ratio) {
    static QSvgRenderer renderer(QStringLiteral(":/icons/mark.svg"));
    // Physical pixels: 20x17 at ratio 2 gives 40x34, while the painter below keeps working in
    // logical units.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    // The mark is a template: keep its shape, take the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), size), color);
    return pixmap;
}

} // namespace

VoiceGlyph::VoiceGlyph(QWidget* parent) : QWidget(parent), m_color(palette().highlight().color()) {
    setFixedSize(20, 17);
    setAccessibleName(QString());
}

void VoiceGlyph::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QIcon VoiceGlyph::tinted(const QColor& color, int height) {
    // Keeps the widget's 20:17 shape, rounded down: height 32 gives 640 / 17 = 37.
    const int width = height * 20 / 17;
    QIcon icon;
    icon.addPixmap(renderMark(color, QSize(width, height), 1.0));
    icon.addPixmap(renderMark(color, QSize(width, height), 2.0));
    return icon;
}

void VoiceGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, renderMark(m_color, size(), devicePixelRatioF()));
}
