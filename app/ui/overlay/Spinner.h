/*
 * Declares a fixed-size widget whose timer advances one angle, which the paint handler reads;
 * showing and hiding drive the timer.
 */
#pragma once

#include <QTimer>
#include <QWidget>

// A small indeterminate progress indicator.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_angle = 0;
    QTimer m_tick;
};
