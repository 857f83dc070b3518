#pragma once

#include <QHash>
#include <QLabel>

// Selectable, word-wrapped plain text that measures itself once per width. A wrapped QLabel
// lays its text out again for every size question a layout asks, which makes a column of long
// texts slow to lay out.
class WrappedLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappedLabel(QWidget* parent = nullptr);

    void setText(const QString& text);

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    mutable QHash<int, int> m_heights;
    mutable QSize m_sizeHint;
    mutable QSize m_minimumSizeHint;
};
