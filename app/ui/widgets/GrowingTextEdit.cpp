#include "ui/widgets/GrowingTextEdit.h"

#include <QEvent>
#include <QTextBlock>
#include <QTextDocument>

GrowingTextEdit::GrowingTextEdit(int minimumLines, int maximumLines, QWidget* parent)
    : QPlainTextEdit(parent), m_minimumLines(minimumLines), m_maximumLines(maximumLines) {
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The document also reports text set while the field's own signals are blocked.
    connect(document(), &QTextDocument::contentsChanged, this, &GrowingTextEdit::fit);
    fit();
}

void GrowingTextEdit::fit() {
    // Wrapped lines count: the document's layout knows them once it has a width.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += qMax(1, block.lineCount());
    m_shownLines = qBound(m_minimumLines, lines, m_maximumLines);
    const QMargins margins = contentsMargins();
    const int height =
        qRound(m_shownLines * fontMetrics().lineSpacing() + 2 * document()->documentMargin()) +
        margins.top() + margins.bottom() + 2 * frameWidth();
    if (this->height() != height || minimumHeight() != height)
        setFixedHeight(height);
}

void GrowingTextEdit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    fit(); // a new width re-wraps the text
}

void GrowingTextEdit::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit();
}
