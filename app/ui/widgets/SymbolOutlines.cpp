// The shapes of the symbols, each drawn on a 24 by 24 grid.
#include "ui/widgets/Symbols.h"

#include <QLineF>

#include <utility>

namespace Symbols {

// Builds a new shape on each call. The name path refers to shape.stroke, so the calls on it add to
// the lines that are stroked, while shape.fill stays empty unless a case writes to it. Each
// moveTo() starts a separate piece, so parts are not joined by stray lines. The y axis points
// down, and a symbol without a case would come back empty.
Shape shape(Symbol symbol) {
    Shape shape;
    QPainterPath& path = shape.stroke;
    switch (symbol) {
    case Symbol::microphone:
        // The radius is half the width of 7, which turns the rectangle into a capsule.
        path.addRoundedRect(QRectF(8.5, 3, 7, 12), 3.5, 3.5);
        path.moveTo(5.5, 11.5);
        // Both control points lie at 19.5, but the curve only gets three quarters of the way
        // there: 11.5 + 0.75 * 8 = 17.5, where the stand begins.
        path.cubicTo(5.5, 19.5, 18.5, 19.5, 18.5, 11.5);
        path.moveTo(12, 17.5);
        path.lineTo(12, 21);
        path.moveTo(8.5, 21);
        path.lineTo(15.5, 21);
        break;
    case Symbol::stop:
        path.addRoundedRect(QRectF(6, 6, 12, 12), 2, 2);
        // The copy has to come after the outline is added; before that the path is empty.
        shape.fill = path;
        break;
    case Symbol::key:
        path.addEllipse(QPointF(8, 15.5), 4, 4);
        // The shaft starts on the ring: 2.8 across and 2.8 up from its centre is a distance of
        // about 4, the radius. Points on the shaft have x + y = 23.5, which is how both teeth, at
        // (16.5, 7) and (14.5, 9), start on it.
        path.moveTo(10.8, 12.7);
        path.lineTo(19.5, 4);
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
        // Each pair is the height of a line and its right end. The first pair names the type, and
        // the others follow it.
        for (auto [y, right] : {std::pair{5.0, 20.0}, {10.0, 15.0}, {15.0, 20.0}, {20.0, 12.0}}) {
            path.moveTo(4, y);
            path.lineTo(right, y);
        }
        break;
    case Symbol::timer:
        // The top of the dial is at 13.5 - 7.5 = 6, which leaves a gap of 3 below the button drawn
        // at y = 3.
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
        // The bottom edge runs from right to left and breaks off at x = 11 for the tail, which
        // dips to 20.5 and returns to the edge at 6.5, where the last corner begins.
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
        // The rear sheet is left open: it starts at its upper right and ends at its lower left, so
        // no line crosses the front sheet that covers its remaining corner.
        path.moveTo(15.5, 5.5);
        path.lineTo(15.5, 5.2);
        path.quadTo(15.5, 3.5, 13.5, 3.5);
        path.lineTo(6.5, 3.5);
        path.quadTo(4.5, 3.5, 4.5, 5.5);
        path.lineTo(4.5, 14);
        path.quadTo(4.5, 16, 6.5, 16);
        break;
    case Symbol::retry:
        // arcMoveTo() goes to the start of the arc without drawing; arcTo() alone would add a line
        // from the origin. Angles run counterclockwise from three o'clock, so 300 degrees from 60
        // end at three o'clock and leave a gap at the upper right. The arc starts at about (15.75,
        // 5.5), on the upright of the arrowhead.
        path.arcMoveTo(QRectF(4.5, 4.5, 15, 15), 60);
        path.arcTo(QRectF(4.5, 4.5, 15, 15), 60, 300);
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
        // The sides lean inwards, from a width of 12 under the lid to 10 at the bottom.
        path.moveTo(6, 6.5);
        path.lineTo(7, 20.5);
        path.lineTo(17, 20.5);
        path.lineTo(18, 6.5);
        path.moveTo(10, 10.5);
        path.lineTo(10, 16.5);
        path.moveTo(14, 10.5);
        path.lineTo(14, 16.5);
        break;
    case Symbol::grid:
        // Squares of 6.5 at 4 and 13.5 leave a gap of 3 between them and a margin of 4 on each
        // side.
        for (const qreal x : {4.0, 13.5})
            for (const qreal y : {4.0, 13.5})
                path.addRoundedRect(QRectF(x, y, 6.5, 6.5), 1.8, 1.8);
        break;
    case Symbol::waveform:
        // Each pair is a position and half a bar's height, measured from the middle line at 12.
        // The tallest bar runs from 3.5 to 20.5.
        for (const auto& [x, half] :
             {std::pair{4.0, 2.5}, {8.0, 6.0}, {12.0, 8.5}, {16.0, 5.0}, {20.0, 2.5}}) {
            path.moveTo(x, 12 - half);
            path.lineTo(x, 12 + half);
        }
        break;
    case Symbol::clock:
        path.addEllipse(QPointF(12, 12), 9, 9);
        path.moveTo(12, 7);
        path.lineTo(12, 12);
        path.lineTo(15.5, 14);
        break;
    case Symbol::book:
        path.moveTo(6.5, 3.5);
        path.lineTo(19, 3.5);
        path.lineTo(19, 20.5);
        path.lineTo(6.5, 20.5);
        // Only the two left corners are rounded, for the spine.
        path.quadTo(4.5, 20.5, 4.5, 18.5);
        path.lineTo(4.5, 5.5);
        path.quadTo(4.5, 3.5, 6.5, 3.5);
        path.moveTo(4.5, 17);
        path.quadTo(4.5, 16.5, 6.5, 16.5);
        path.lineTo(19, 16.5);
        path.moveTo(9.5, 12.5);
        path.lineTo(11.75, 6.5);
        path.lineTo(14, 12.5);
        // At this height the legs of the letter are at 10.25 and 13.25, so the crossbar ends just
        // inside them.
        path.moveTo(10.3, 10.5);
        path.lineTo(13.2, 10.5);
        break;
    case Symbol::cpu:
        path.addRoundedRect(QRectF(6, 6, 12, 12), 2, 2);
        path.addRect(QRectF(9.5, 9.5, 5, 5));
        for (const qreal at : {9.5, 14.5}) {
            // Each pass draws an upright pin and, with x and y swapped, a level one. Two positions
            // on two opposite sides thus give eight pins, each touching the body's edge at 6 or
            // 18.
            for (const auto& [from, to] : {std::pair{2.5, 6.0}, {18.0, 21.5}}) {
                path.moveTo(at, from);
                path.lineTo(at, to);
                path.moveTo(from, at);
                path.lineTo(to, at);
            }
        }
        break;
    case Symbol::keyboard:
        path.addRoundedRect(QRectF(2.5, 6, 19, 12), 2, 2);
        // Strokes of half a unit look like dots, because paint() uses a pen with round caps.
        for (const qreal x : {6.5, 10.0, 13.5, 17.0}) {
            path.moveTo(x, 9.5);
            path.lineTo(x + 0.5, 9.5);
        }
        // The three keys of this row start at 8, 11.5 and 15, between the four above.
        for (const qreal x : {7.0, 10.5, 14.0}) {
            path.moveTo(x + 1, 12);
            path.lineTo(x + 1.5, 12);
        }
        path.moveTo(8, 14.8);
        path.lineTo(16, 14.8);
        break;
    case Symbol::halfCircle:
        path.addEllipse(QPointF(12, 12), 9, 9);
        // The fill starts at the top of the circle, where the arc begins at 90 degrees. The arc
        // runs counterclockwise down the left side, and closing it adds the vertical diameter, so
        // the left half is filled.
        shape.fill.moveTo(12, 3);
        shape.fill.arcTo(QRectF(3, 3, 18, 18), 90, 180);
        shape.fill.closeSubpath();
        break;
    case Symbol::hand:
        // A raised open hand: four fingers, the thumb, the palm.
        path.moveTo(8, 12.5);
        path.lineTo(8, 6.5);
        path.quadTo(8, 5, 9.25, 5);
        path.quadTo(10.5, 5, 10.5, 6.5);
        path.lineTo(10.5, 11);
        // Each further finger uses the right side of the one before as its left side, so only its
        // tip and right side are drawn.
        path.moveTo(10.5, 5.5);
        path.quadTo(10.5, 3, 11.75, 3);
        path.quadTo(13, 3, 13, 5.5);
        path.lineTo(13, 11);
        path.moveTo(13, 5.5);
        path.quadTo(13, 4, 14.25, 4);
        path.quadTo(15.5, 4, 15.5, 5.5);
        path.lineTo(15.5, 11);
        path.moveTo(15.5, 7.5);
        path.quadTo(15.5, 6, 16.75, 6);
        path.quadTo(18, 6, 18, 7.5);
        // The last finger does not stop at 11 like the others but continues into the palm and
        // thumb as one line.
        path.lineTo(18, 14.5);
        path.quadTo(18, 21, 12.5, 21);
        path.quadTo(9.5, 21, 7.5, 18.5);
        path.lineTo(4.8, 14.6);
        path.quadTo(4, 13.2, 5.2, 12.5);
        path.quadTo(6.4, 11.9, 7.4, 13.1);
        path.lineTo(8, 14);
        break;
    case Symbol::gear: {
        constexpr int teeth = 8;
        for (int i = 0; i < teeth; ++i) {
            const qreal angle = i * 360.0 / teeth;
            // fromPolar() gives a line from the origin, so it is moved to the centre and only its
            // outer end is used. At angle 0 the tooth runs from (18.8, 12) to (21.5, 12); 6.8 is
            // also the radius of the rim, so teeth and rim meet.
            QLineF tooth = QLineF::fromPolar(9.5, angle).translated(12, 12);
            QLineF base = QLineF::fromPolar(6.8, angle).translated(12, 12);
            path.moveTo(base.p2());
            path.lineTo(tooth.p2());
        }
        path.addEllipse(QPointF(12, 12), 6.8, 6.8);
        path.addEllipse(QPointF(12, 12), 2.8, 2.8);
        break;
    }
    case Symbol::info:
        path.addEllipse(QPointF(12, 12), 9, 9);
        path.moveTo(12, 11);
        path.lineTo(12, 16.5);
        // A line of 0.2 with round caps becomes the dot of the letter.
        path.moveTo(12, 7.6);
        path.lineTo(12, 7.8);
        break;
    case Symbol::magnifier:
        path.addEllipse(QPointF(10.5, 10.5), 6, 6);
        // The handle starts about 6.4 from the centre of the lens, just outside its radius of 6;
        // the thickness of the pen closes the gap.
        path.moveTo(15, 15);
        path.lineTo(20, 20);
        break;
    case Symbol::chevronRight:
        path.moveTo(9.5, 6);
        path.lineTo(15.5, 12);
        path.lineTo(9.5, 18);
        break;
    case Symbol::chevronDown:
        path.moveTo(6, 9.5);
        path.lineTo(12, 15.5);
        path.lineTo(18, 9.5);
        break;
    case Symbol::globe:
        path.addEllipse(QPointF(12, 12), 9, 9);
        path.addEllipse(QPointF(12, 12), 4, 9);
        path.moveTo(3, 12);
        path.lineTo(21, 12);
        path.moveTo(4.5, 7.5);
        // At 4.5 above or below the centre the circle is about 7.8 wide on each side, so these
        // lines of 7.5 end just inside it.
        path.lineTo(19.5, 7.5);
        path.moveTo(4.5, 16.5);
        path.lineTo(19.5, 16.5);
        break;
    case Symbol::creditCard:
        path.addRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
        path.moveTo(3, 9.5);
        path.lineTo(21, 9.5);
        path.moveTo(6, 15);
        path.lineTo(10, 15);
        break;
    case Symbol::lock:
        path.addRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        path.moveTo(8, 10.5);
        path.lineTo(8, 7.5);
        // The control points at 2.2 are not reached: the shackle peaks at about 3.5.
        path.cubicTo(8, 2.2, 16, 2.2, 16, 7.5);
        path.lineTo(16, 10.5);
        path.moveTo(12, 14.5);
        path.lineTo(12, 16.5);
        break;
    case Symbol::accessibility:
        // A figure with open arms in a circle.
        path.addEllipse(QPointF(12, 12), 9, 9);
        // The head goes into the fill, so it is solid while the body is drawn in lines.
        shape.fill.addEllipse(QPointF(12, 7.3), 1.5, 1.5);
        path.moveTo(7.5, 10);
        path.lineTo(16.5, 10);
        path.moveTo(12, 10);
        path.lineTo(12, 14);
        path.lineTo(9.5, 18);
        path.moveTo(12, 14);
        path.lineTo(14.5, 18);
        break;
    }
    return shape;
}

} // namespace Symbols
