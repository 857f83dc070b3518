#pragma once

#include <QWidget>

// Wrapped plain text cut after a number of lines, the last shown line ending in an ellipsis
// when text was left out. Its accessible name is the whole text.
class ClampedText : public QWidget {
    Q_OBJECT
public:
    explicit ClampedText(int maximumLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    // The lines as they are drawn at the current width.
    QStringList visibleLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList lines(int width) const;

    int m_maximumLines;
    QString m_text;
};
