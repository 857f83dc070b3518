/*
 * Gives widgets their shared fonts, spacing and colours. Apart from makeSecondary(), the colour
 * functions each attach a PaletteFollower, which writes one or two roles taken from the
 * application palette into the widget's own palette, once at the start and again on palette change
 * events. font() works differently: it returns a plain value, so a caller has to ask again after
 * the application font changes.
 */
#include "ui/widgets/PageStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>

#include <utility>

namespace PageStyle {

namespace {

// Keeps a widget's colours derived from the application palette, also after the colour scheme
// changes while the window is open.
class PaletteFollower : public QObject {
public:
    enum class Kind { prominent, destructive, link, warning };
    // The follower is a child of the widget it serves and is destroyed with it, so the callers
    // below can drop the pointer.
    PaletteFollower(QWidget* widget, Kind kind) : QObject(widget), m_kind(kind) {
        apply(widget);
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::PaletteChange || type == QEvent::ApplicationPaletteChange)
            apply(static_cast<QWidget*>(watched));
        // The event is only observed. Returning true would keep it from the widget, which has to
        // react to the change as well.
        return false;
    }

private:
    void apply(QWidget* widget) const {
        // The base is read from the application, not from the widget, whose palette already holds
        // the colours written here. Otherwise the light red, with a lightness of 176, would itself
        // count as light text and the choice could never switch back.
        const QPalette base = QApplication::palette(widget);
        QPalette palette = widget->palette();
        bool changed = false;
        auto set = [&](QPalette::ColorRole role, const QColor& active, const QColor& inactive) {
            // The Disabled group is left alone, so a disabled widget keeps its usual disabled
            // colours.
            for (auto [group, color] :
                 {std::pair{QPalette::Active, active}, std::pair{QPalette::Inactive, inactive}}) {
                // This comparison ends the recursion: setPalette() sends a PaletteChange that
                // comes back to apply(), which then finds equal colours and stops.
                if (palette.color(group, role) != color) {
                    palette.setColor(group, role, color);
                    changed = true;
                }
            }
        };
        switch (m_kind) {
        case Kind::prominent:
            set(QPalette::Button, base.color(QPalette::Active, QPalette::Highlight),
                base.color(QPalette::Inactive, QPalette::Highlight));
            set(QPalette::ButtonText, base.color(QPalette::Active, QPalette::HighlightedText),
                base.color(QPalette::Inactive, QPalette::HighlightedText));
            break;
        case Kind::destructive: {
            // A red that stays readable on light and dark buttons alike.
            const bool dark = base.color(QPalette::ButtonText).lightness() > 128;
            // Lightness runs from 0 to 255, and light text implies a dark button. White text (255)
            // picks the lighter red, black text (0) the darker one.
            const QColor red = dark ? QColor(0xff, 0x6b, 0x61) : QColor(0xc0, 0x1c, 0x28);
            set(QPalette::ButtonText, red, red);
            break;
        }
        case Kind::warning: {
            // An orange that stays readable on light and dark windows alike.
            const bool dark = base.color(QPalette::WindowText).lightness() > 128;
            const QColor orange = dark ? QColor(0xff, 0xa3, 0x48) : QColor(0xa8, 0x4d, 0x00);
            set(QPalette::WindowText, orange, orange);
            break;
        }
        case Kind::link:
            set(QPalette::ButtonText, base.color(QPalette::Active, QPalette::Link),
                base.color(QPalette::Inactive, QPalette::Link));
            break;
        }
        if (changed) // setting it sends one more PaletteChange, which then changes nothing
            widget->setPalette(palette);
    }

    Kind m_kind;
};

} // namespace

QFont font(const QWidget* widget, TextStyle style) {
    QFont font = QApplication::font(widget);
    // pointSizeF() is -1 for a font sized in pixels, so 10 takes its place in the scaled styles.
    // At 10 points a title becomes 24 and a caption 8.5; body and headline keep the font's own
    // size.
    const qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    switch (style) {
    case TextStyle::body:
        break;
    case TextStyle::callout:
        font.setPointSizeF(size * 0.95);
        break;
    case TextStyle::caption:
        font.setPointSizeF(size * 0.85);
        break;
    case TextStyle::headline:
        font.setWeight(QFont::DemiBold);
        break;
    case TextStyle::title:
        font.setPointSizeF(size * 2.4);
        font.setWeight(QFont::DemiBold);
        break;
    case TextStyle::largeValue:
        font.setPointSizeF(size * 1.6);
        font.setWeight(QFont::DemiBold);
        break;
    }
    return font;
}

void makeSecondary(QWidget* widget) {
    // A role is set here rather than a colour, so the text follows palette changes without a
    // follower.
    widget->setForegroundRole(QPalette::PlaceholderText);
}

void makeProminent(QAbstractButton* button) {
    new PaletteFollower(button, PaletteFollower::Kind::prominent);
}

void makeDestructive(QAbstractButton* button) {
    new PaletteFollower(button, PaletteFollower::Kind::destructive);
}

void makeWarning(QWidget* widget) {
    new PaletteFollower(widget, PaletteFollower::Kind::warning);
}

void makeLink(QAbstractButton* button) {
    new PaletteFollower(button, PaletteFollower::Kind::link);
    button->setCursor(Qt::PointingHandCursor);
}

QVBoxLayout* pageColumn(QWidget* page) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    return column;
}

} // namespace PageStyle
