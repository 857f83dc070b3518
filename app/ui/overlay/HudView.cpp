/*
 * Draws the capsule and arranges a glyph, spinner, text, level bars and close button in it.
 * setState() is the one way in for what is shown: it picks the visible parts from the mode, passes
 * the level to the bars and shortens the text. The close button only emits cancelRequested(),
 * leaving the action to whoever is connected.
 */
#include "ui/overlay/HudView.h"

#include "ui/overlay/LevelBars.h"
#include "ui/overlay/Spinner.h"
#include "ui/overlay/VoiceGlyph.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {
constexpr int maxLines = 3;
const QColor recordingRed(0xe5, 0x39, 0x35);
} // namespace

HudView::HudView(QWidget* parent)
    : QWidget(parent), m_glyph(new VoiceGlyph(this)), m_spinner(new Spinner(this)),
      m_text(new QLabel(this)), m_bars(new LevelBars(this)), m_close(new QToolButton(this)) {
    setObjectName(QStringLiteral("hud"));
    m_text->setObjectName(QStringLiteral("hudText"));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_close->setObjectName(QStringLiteral("hudClose"));
    m_close->setAutoRaise(true);
    m_close->setIcon(QIcon(QStringLiteral(":/icons/xmark.svg")));
    m_close->setFocusPolicy(Qt::NoFocus); // the overlay never takes the keyboard focus
    connect(m_close, &QToolButton::clicked, this, &HudView::cancelRequested);

    auto* row = new QHBoxLayout(this);
    // The 8 is the gap paintEvent() leaves around the capsule, and the 20 keeps the content clear
    // of its round ends. Both uses of 8 must change together.
    row->setContentsMargins(8 + 20, 8, 8 + 20, 8);
    row->setSpacing(14);
    row->addWidget(m_glyph);
    row->addWidget(m_spinner);
    row->addWidget(m_text, 1);
    row->addWidget(m_bars);
    row->addWidget(m_close);
    setCloseLabel(QStringLiteral("Dismiss or cancel"));
    // Applies the idle state, which hides the spinner and bars before the first real one arrives.
    setState({});
}

// The button shows just an icon, so this label is its only wording.
void HudView::setCloseLabel(const QString& label) {
    m_close->setAccessibleName(label);
    m_close->setToolTip(label);
}

void HudView::setReduceMotion(bool reduce) {
    m_bars->setReduceMotion(reduce);
}

bool HudView::reduceMotion() const {
    return m_bars->reduceMotion();
}

void HudView::setOpaque(bool opaque) {
    m_opaque = opaque;
    update();
}

void HudView::setState(const State& state) {
    m_state = state;
    const bool recording = state.mode == Mode::recording;
    m_glyph->setColor(recording ? recordingRed : palette().color(QPalette::Highlight));
    m_spinner->setVisible(state.mode == Mode::processing);
    m_bars->setVisible(recording);
    m_bars->setLevel(state.meter, state.elapsed);

    // At most three lines: cut the text where the fourth line would begin.
    QString text = state.text;
    const QFontMetrics metrics(m_text->font());
    const int width = m_text->width() > 0 ? m_text->width() : 220;
    // Each pass keeps nine tenths and adds an ellipsis: 100 characters become at most 91, then 82.
    // The cut drops the previous ellipsis, so they do not pile up.
    while (text.size() > 1 &&
           metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text).height() >
               metrics.lineSpacing() * maxLines)
        text = text.left(text.size() * 9 / 10).trimmed() + QChar(0x2026);
    m_text->setText(text);
    // Assistive technology gets the full text, not the shortened one.
    m_text->setAccessibleName(state.text);
}

void HudView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // In a widget 76 pixels high the capsule is 60 high, and its radius of 30 makes the ends half
    // circles.
    const QRectF capsule = QRectF(rect()).adjusted(8, 8, -8, -8);
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(m_opaque ? 1.0 : 0.92);
    painter.fillPath(path, fill);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.15);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(path);
}
