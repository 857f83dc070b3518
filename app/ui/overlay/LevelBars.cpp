/*
 * Paints a row of rounded bars, centred vertically, from the level, time and motion flag last
 * stored by the setters. heights() does the arithmetic without touching the widget, so it can be
 * called on its own. The timer is stopped when the widget is hidden.
 */
#include "ui/overlay/LevelBars.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr int barWidth = 3;
constexpr int spacing = 3;
constexpr int tallest = 25;
} // namespace

LevelBars::LevelBars(QWidget* parent) : QWidget(parent) {
    // Nine bars and eight gaps of 3 pixels each make a width of 51.
    setFixedSize(count * barWidth + (count - 1) * spacing, tallest);
    // The ripple follows time even when the level holds still.
    m_tick.setInterval(100);
    connect(&m_tick, &QTimer::timeout, this, qOverload<>(&LevelBars::update));
}

void LevelBars::setLevel(double meter, double elapsed) {
    if (meter == m_meter && elapsed == m_elapsed)
        return;
    m_meter = meter;
    m_elapsed = elapsed;
    update();
}

void LevelBars::setReduceMotion(bool reduce) {
    m_reduceMotion = reduce;
    update();
}

// Silence gives 3, a dot as high as it is wide. At full level a bar swings between 11 and 25, the
// widget's height, so a meter above 1 would overrun it. Adding i offsets neighbouring bars in the
// wave; with reduced motion all share one height, 9 at level 0.5.
std::array<double, LevelBars::count> LevelBars::heights(double meter, double elapsed,
                                                        bool reduceMotion) {
    std::array<double, count> result{};
    for (int i = 0; i < count; ++i) {
        const double amplitude =
            reduceMotion ? 12.0 : std::abs(std::sin(i + 7.0 * elapsed)) * 14.0 + 8.0;
        result[std::size_t(i)] = meter * amplitude + 3.0;
    }
    return result;
}

void LevelBars::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = palette().color(QPalette::Highlight);
    const auto bars = heights(m_meter, m_elapsed, m_reduceMotion);
    for (int i = 0; i < count; ++i) {
        const double h = bars[std::size_t(i)];
        const QRectF bar(i * (barWidth + spacing), (height() - h) / 2.0, barWidth, h);
        QPainterPath path;
        path.addRoundedRect(bar, barWidth / 2.0, barWidth / 2.0);
        painter.fillPath(path, tint);
    }
}

void LevelBars::showEvent(QShowEvent*) {
    if (!m_reduceMotion)
        m_tick.start();
}

void LevelBars::hideEvent(QHideEvent*) {
    m_tick.stop();
}
