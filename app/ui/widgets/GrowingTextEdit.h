#pragma once

#include <QPlainTextEdit>

// A plain-text field that grows with its text between a minimum and a maximum number of lines
// and scrolls beyond that. Tab moves the focus on, as in every other field of the page.
class GrowingTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    GrowingTextEdit(int minimumLines, int maximumLines, QWidget* parent = nullptr);

    // The number of lines the field is tall enough to show without scrolling.
    int shownLines() const { return m_shownLines; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();

    int m_minimumLines;
    int m_maximumLines;
    int m_shownLines = 0;
};
