/*
 * Draws a small set of line symbols as vector paths, for use as icons and as a standalone widget.
 * outline() supplies the shape in grid units, and Symbols::paint() scales it into a box and
 * strokes it in one colour. Two callers choose that colour: SymbolEngine, which backs the QIcon
 * from Symbols::icon(), takes it from the application's button palette and the icon mode, while
 * SymbolView uses its own palette and enabled state. Both look the colour up at paint time, so a
 * palette change needs no new icon or widget.
 */
#include "Symbols.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

namespace {

// Every symbol is drawn on a 24 by 24 grid and scaled to the box.
QPainterPath outline(Symbol symbol) {
    // Subpaths are separated by moveTo(). A symbol without a case would leave the path empty and
    // draw nothing.
    QPainterPath path;
    switch (symbol) {
    case Symbol::microphone:
        // The radius of 3.5 is half the width of 7, which makes both ends full half circles.
        path.addRoundedRect(QRectF(8.5, 3, 7, 12), 3.5, 3.5);
        path.moveTo(5.5, 11.5);
        path.cubicTo(5.5, 19.5, 18.5, 19.5, 18.5, 11.5);
        // The stem starts exactly on the curve above. At its middle the curve reaches y = 0.25 *
        // 11.5 + 0.75 * 19.5 = 17.5, at x = 12.
        path.moveTo(12, 17.5);
        path.lineTo(12, 21);
        path.moveTo(8.5, 21);
        path.lineTo(15.5, 21);
        break;
    case Symbol::stop:
        path.addRoundedRect(QRectF(6, 6, 12, 12), 2, 2);
        break;
    case Symbol::key:
        path.addEllipse(QPointF(8, 15.5), 4, 4);
        path.moveTo(10.8, 12.7);
        path.lineTo(19.5, 4);
        // Both teeth begin on the shaft, along which x + y is 23.5: 16.5 + 7 here and 14.5 + 9 for
        // the next. Moving the shaft means moving these points too.
        path.moveTo(16.5, 7);
        path.lineTo(19, 9.5);
        path.moveTo(14.5, 9);
        path.lineTo(16.5, 11);
        break;
    case Symbol::checkmarkCircle:
        path.addEllipse(QPointF(12, 12), 9, 9);
        path.moveTo(8, 12.3);
        path.lineTo(10.8, 15);
        path.lineTo(16, 9.2);
        break;
    case Symbol::minusCircle:
        path.addEllipse(QPointF(12, 12), 9, 9);
        path.moveTo(8, 12);
        path.lineTo(16, 12);
        break;
    case Symbol::textLines:
        // Each pair is a line's height and its right end; the left end is 4 for all of them.
        for (auto [y, right] : {std::pair{5.0, 20.0}, {10.0, 15.0}, {15.0, 20.0}, {20.0, 12.0}}) {
            path.moveTo(4, y);
            path.lineTo(right, y);
        }
        break;
    case Symbol::timer:
        path.addEllipse(QPointF(12, 13.5), 7.5, 7.5);
        path.moveTo(12, 13.5);
        path.lineTo(12, 9);
        path.moveTo(9.5, 3);
        path.lineTo(14.5, 3);
        break;
    case Symbol::textBubble:
        path.moveTo(7, 4.5);
        path.lineTo(17, 4.5);
        path.quadTo(20.5, 4.5, 20.5, 8);
        path.lineTo(20.5, 13);
        path.quadTo(20.5, 16.5, 17, 16.5);
        path.lineTo(11, 16.5);
        path.lineTo(6.5, 20.5);
        path.lineTo(6.5, 16.5);
        path.quadTo(3.5, 16.5, 3.5, 13);
        path.lineTo(3.5, 8);
        path.quadTo(3.5, 4.5, 7, 4.5);
        path.moveTo(7.5, 9);
        path.lineTo(16.5, 9);
        path.moveTo(7.5, 12.5);
        path.lineTo(13.5, 12.5);
        break;
    case Symbol::copy:
        path.addRoundedRect(QRectF(8.5, 8.5, 11, 12), 2, 2);
        // The rear sheet is left open where the front one covers it: the path starts above the
        // front sheet's top edge, runs round the left side and stops short of its left edge.
        path.moveTo(15.5, 5.5);
        path.lineTo(15.5, 5.2);
        path.quadTo(15.5, 3.5, 13.5, 3.5);
        path.lineTo(6.5, 3.5);
        path.quadTo(4.5, 3.5, 4.5, 5.5);
        path.lineTo(4.5, 14);
        path.quadTo(4.5, 16, 6.5, 16);
        break;
    case Symbol::retry:
        // Angles run anticlockwise from three o'clock, so 60 plus a sweep of 300 leaves a gap
        // between 0 and 60 degrees. arcMoveTo() is needed first, as arcTo() would otherwise draw a
        // line from the current position to the start of the arc.
        path.arcMoveTo(QRectF(4.5, 4.5, 15, 15), 60);
        path.arcTo(QRectF(4.5, 4.5, 15, 15), 60, 300);
        // The corner of the arrowhead shares its x with the start of the arc: 12 + 7.5 * cos 60° =
        // 15.75.
        path.moveTo(15.75, 2.2);
        path.lineTo(15.75, 6.5);
        path.lineTo(11.6, 6.5);
        break;
    case Symbol::discard:
        path.moveTo(4, 6.5);
        path.lineTo(20, 6.5);
        path.moveTo(9.5, 6.5);
        path.lineTo(9.5, 3.5);
        path.lineTo(14.5, 3.5);
        path.lineTo(14.5, 6.5);
        path.moveTo(6, 6.5);
        path.lineTo(7, 20.5);
        path.lineTo(17, 20.5);
        path.lineTo(18, 6.5);
        path.moveTo(10, 10.5);
        path.lineTo(10, 16.5);
        path.moveTo(14, 10.5);
        path.lineTo(14, 16.5);
        break;
    }
    return path;
}

// Filling is limited to the solid square. A brush would close open strokes such as the curve under
// the microphone and fill them in.
bool filled(Symbol symbol) {
    return symbol == Symbol::stop;
}

class SymbolEngine : public QIconEngine {
public:
    SymbolEngine(Symbol symbol, QPalette::ColorRole role) : m_symbol(symbol), m_role(role) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // Asks for the palette of button widgets, since the engine has no widget of its own to
        // take one from.
        const QPalette palette = QApplication::palette("QAbstractButton");
        QColor color = palette.color(QPalette::Active, m_role);
        // The role given by the caller applies to the normal and active modes; disabled and
        // selected icons take fixed roles, so they match the button or highlighted text beside
        // them.
        if (mode == QIcon::Disabled)
            color = palette.color(QPalette::Disabled, QPalette::ButtonText);
        else if (mode == QIcon::Selected)
            color = palette.color(QPalette::Active, QPalette::HighlightedText);
        Symbols::paint(*painter, rect, m_symbol, color);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new pixmap has undefined content, so it must be cleared before a symbol that covers
        // only part of it is drawn.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new SymbolEngine(m_symbol, m_role); }

private:
    Symbol m_symbol;
    QPalette::ColorRole m_role;
};

} // namespace

namespace Symbols {

void paint(QPainter& painter, const QRectF& box, Symbol symbol, const QColor& color) {
    const qreal side = qMin(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 24, side / 24);
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(filled(symbol) ? QBrush(color) : Qt::NoBrush);
    painter.drawPath(outline(symbol));
    painter.restore();
}

QIcon icon(Symbol symbol, QPalette::ColorRole role) {
    return QIcon(new SymbolEngine(symbol, role)); // the icon owns its engine
}

} // namespace Symbols

SymbolView::SymbolView(Symbol symbol, int size, QPalette::ColorRole role, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_role(role) {
    setFixedSize(size, size);
    setFocusPolicy(Qt::NoFocus);
}

void SymbolView::setSymbol(Symbol symbol) {
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A disabled view keeps its role and changes only the colour group, unlike SymbolEngine, which
    // switches to ButtonText.
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    Symbols::paint(painter, rect(), m_symbol, palette().color(group, m_role));
}
