/*
 * Breaks text into at most a given number of lines and draws them. Measuring and painting both go
 * through lines(), so the height asked for matches what is drawn at that width. Nothing is cached:
 * the lines are worked out again for each request.
 */
#include "ui/widgets/ClampedText.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

ClampedText::ClampedText(int maximumLines, QWidget* parent)
    : QWidget(parent), m_maximumLines(maximumLines) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ClampedText::setText(const QString& text) {
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QStringList ClampedText::visibleLines() const {
    return lines(width());
}

QStringList ClampedText::lines(int width) const {
    QStringList result;
    if (m_text.isEmpty() || width <= 0)
        return result;
    const QFontMetricsF metrics(font());
    // Paragraphs first: a line break in the text always starts a new line.
    const QStringList paragraphs = m_text.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        QTextLayout layout(paragraphs[p], font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before textLength() is read, as it decides how much text the
            // line takes.
            line.setLineWidth(width);
            // With a maximum of 3, this holds once two lines are stored, and the third takes all
            // that remains.
            if (result.size() == m_maximumLines - 1) {
                // The last line holds the rest of the paragraph, with an ellipsis when anything
                // is left out: more of it than fits, or further paragraphs.
                const QString rest = paragraphs[p].mid(line.textStart()).simplified();
                const QString ellipsis(QChar(0x2026));
                if (p + 1 == paragraphs.size()) {
                    result << metrics.elidedText(rest, Qt::ElideRight, width);
                } else {
                    // Room for an ellipsis is set aside because one must appear even if this
                    // paragraph fits. At width 200 with a 10 wide ellipsis, the text gets 190 and
                    // the added mark still fits; text already elided gets no second one.
                    QString cut = metrics.elidedText(rest, Qt::ElideRight,
                                                     width - metrics.horizontalAdvance(ellipsis));
                    if (!cut.endsWith(ellipsis))
                        cut += ellipsis;
                    result << cut;
                }
                layout.endLayout();
                return result;
            }
            result << paragraphs[p].mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return result;
}

int ClampedText::heightForWidth(int width) const {
    // Empty text still takes the height of one line, so the layout does not jump when text
    // arrives.
    const int count = qMax<qsizetype>(1, lines(width).size());
    return count * fontMetrics().lineSpacing();
}

QSize ClampedText::sizeHint() const {
    return QSize(400, heightForWidth(400));
}

QSize ClampedText::minimumSizeHint() const {
    return QSize(60, fontMetrics().lineSpacing());
}

void ClampedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const int lineSpacing = fontMetrics().lineSpacing();
    // drawText places the baseline, so the first line starts one ascent below the top edge.
    int y = fontMetrics().ascent();
    for (const QString& line : visibleLines()) {
        painter.drawText(QPoint(0, y), line);
        y += lineSpacing;
    }
}

void ClampedText::changeEvent(QEvent* event) {
    // Another font changes both the wrapping and the line height, so the layout has to ask for the
    // size again.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}
