/*
 * Draws the shapes in a single colour, as an icon or as a small widget of their own. Both ways end
 * in Symbols::paint(), which fits the grid into the given box. The colour is looked up at each
 * paint, by the icon engine in the application's button palette and by SymbolView in its own.
 */
#include "ui/widgets/Symbols.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

namespace {

class SymbolEngine : public QIconEngine {
public:
    SymbolEngine(Symbol symbol, QPalette::ColorRole role) : m_symbol(symbol), m_role(role) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const QPalette palette = QApplication::palette("QAbstractButton");
        QColor color = palette.color(QPalette::Active, m_role);
        // Disabled and selected icons ignore the role and take the colour of the text beside them.
        if (mode == QIcon::Disabled)
            color = palette.color(QPalette::Disabled, QPalette::ButtonText);
        else if (mode == QIcon::Selected)
            color = palette.color(QPalette::Active, QPalette::HighlightedText);
        Symbols::paint(*painter, rect, m_symbol, color);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new pixmap has undefined contents, so it is cleared before the symbol is drawn.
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
    // The largest centred square is used. A box of 40 by 20 gives a side of 20 that starts 10 from
    // the left.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 24, side / 24);
    const Shape drawn = shape(symbol);
    painter.fillPath(drawn.fill, color);
    // The width is in grid units and scales with the symbol: at a side of 20 it comes to 1.5
    // pixels.
    painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(drawn.stroke);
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
    // The Inactive group is not used, so the symbol keeps its full colour when the window loses
    // focus.
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    Symbols::paint(painter, rect(), m_symbol, palette().color(group, m_role));
}
