#pragma once

#include <QTimer>
#include <QWidget>

#include <array>

// Nine level bars that move with the input level and, unless motion is reduced, ripple with time.
class LevelBars : public QWidget {
    Q_OBJECT
public:
    static constexpr int count = 9;

    explicit LevelBars(QWidget* parent = nullptr);

    void setLevel(double meter, double elapsed);
    void setReduceMotion(bool reduce);
    bool reduceMotion() const { return m_reduceMotion; }

    // Bar heights in pixels for a level in 0…1 and the recording's elapsed seconds.
    static std::array<double, count> heights(double meter, double elapsed, bool reduceMotion);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double m_meter = 0;
    double m_elapsed = 0;
    bool m_reduceMotion = false;
    QTimer m_tick;
};
