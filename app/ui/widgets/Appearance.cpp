/*
 * Replaces the application-wide palette with a dark one, a light one or the one found at the first
 * call.
 */
#include "ui/widgets/Appearance.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

namespace Appearance {

namespace {

QPalette dark() {
    QPalette p;
    const QColor window(0x26, 0x27, 0x2b), base(0x1d, 0x1e, 0x22), text(0xea, 0xea, 0xec);
    const QColor muted(0x8c, 0x8d, 0x93), accent(0xff, 0x7a, 0x59);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    // The shades derive from two base colours: lighter(150) raises the window's brightness by
    // half, from 43 to about 64, so a new window colour carries them along.
    p.setColor(QPalette::AlternateBase, window.lighter(110));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window.lighter(120));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::Light, window.lighter(150));
    p.setColor(QPalette::Mid, window.lighter(130));
    p.setColor(QPalette::Dark, base.darker(120));
    // setColor without a group fills all groups, so the disabled colours must come after the calls
    // above or be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, muted);
    return p;
}

QPalette light() {
    // Starts from the style's own palette, not the current one, which may still be the dark one.
    QPalette p = QApplication::style()->standardPalette();
    p.setColor(QPalette::Highlight, QColor(0xd8, 0x43, 0x15));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0xc2, 0x18, 0x5b));
    return p;
}

} // namespace

void apply(const QString& appearance) {
    // Captured once, before this function first sets a palette. Later it would pick up a palette
    // set here, and following the desktop would no longer restore the original.
    static const QPalette desktop = QApplication::palette();
    if (appearance == QLatin1String("dark"))
        QApplication::setPalette(dark());
    else if (appearance == QLatin1String("light"))
        QApplication::setPalette(light());
    else
        QApplication::setPalette(desktop);
}

} // namespace Appearance
