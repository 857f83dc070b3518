/*
 * Answers size questions from stored values and passes a question to QLabel only when nothing is
 * stored for it. New text, a font change or a style change empties all three caches together, so
 * the next question measures afresh.
 */
#include "ui/widgets/WrappedLabel.h"

#include <QEvent>

WrappedLabel::WrappedLabel(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void WrappedLabel::setText(const QString& text) {
    if (text == QLabel::text())
        return;
    // Emptied before the base call, because QLabel::setText can make the layout ask for sizes
    // again.
    m_heights.clear();
    m_sizeHint = m_minimumSizeHint = QSize();
    QLabel::setText(text);
}

int WrappedLabel::heightForWidth(int width) const {
    const auto found = m_heights.constFind(width);
    if (found != m_heights.constEnd())
        return *found;
    const int height = QLabel::heightForWidth(width);
    // Tested before the insert, so up to 17 widths are held; the next new width empties the table
    // and becomes its only entry.
    if (m_heights.size() > 16) // widths seen while a window is resized
        m_heights.clear();
    m_heights.insert(width, height);
    return height;
}

QSize WrappedLabel::sizeHint() const {
    if (!m_sizeHint.isValid())
        m_sizeHint = QLabel::sizeHint();
    return m_sizeHint;
}

QSize WrappedLabel::minimumSizeHint() const {
    if (!m_minimumSizeHint.isValid())
        m_minimumSizeHint = QLabel::minimumSizeHint();
    return m_minimumSizeHint;
}

void WrappedLabel::changeEvent(QEvent* event) {
    // Another font or style measures differently.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_heights.clear();
        m_sizeHint = m_minimumSizeHint = QSize();
    }
    QLabel::changeEvent(event);
}
