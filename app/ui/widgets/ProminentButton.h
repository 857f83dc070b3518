#pragma once

#include <QPushButton>

// The one main action of a card: filled with the accent colour and a little larger than the
// buttons around it.
class ProminentButton : public QPushButton {
    Q_OBJECT
public:
    explicit ProminentButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
