#pragma once

#include <QIcon>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

class QPainter;

// Small line symbols drawn in the palette's colours, so they look the same on every desktop
// and follow the colour scheme.
enum class Symbol {
    microphone,
    stop,
    key,
    checkmarkCircle,
    minusCircle,
    textLines,
    timer,
    textBubble,
    copy,
    retry,
    discard, // a bin: discard, delete
    grid,
    waveform,
    clock,
    book,
    cpu,
    keyboard,
    halfCircle,
    hand,
    gear,
    info,
    magnifier,
    chevronRight,
    chevronDown,
    accessibility,
    globe,
    creditCard,
    lock,
};

namespace Symbols {
// The lines of a symbol on a 24 by 24 grid, and the parts that are filled.
struct Shape {
    QPainterPath stroke;
    QPainterPath fill;
};
Shape shape(Symbol symbol);

// Draws the symbol into the square of `box` with the given colour.
void paint(QPainter& painter, const QRectF& box, Symbol symbol, const QColor& color);
// An icon for buttons: drawn in a colour of the application palette (the button text colour
// unless the button is filled with the accent), dimmed when disabled.
QIcon icon(Symbol symbol, QPalette::ColorRole role = QPalette::ButtonText);
} // namespace Symbols

// A symbol shown on its own, in a colour role of the widget's palette.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(Symbol symbol, int size, QPalette::ColorRole role, QWidget* parent = nullptr);

    void setSymbol(Symbol symbol);
    Symbol symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol m_symbol;
    QPalette::ColorRole m_role;
};
