#pragma once

#include <QWidget>

// The application's icon drawn in a square of the given side.
class BrandMark : public QWidget {
    Q_OBJECT
public:
    explicit BrandMark(int size, QWidget* parent = nullptr);

    static QIcon icon();

protected:
    void paintEvent(QPaintEvent* event) override;
};
