#pragma once

#include <QFrame>
#include <QPalette>

// A container on a soft rounded fill: a palette colour at a low opacity, so it reads as a
// surface in light and dark schemes alike.
class RoundedPanel : public QFrame {
    Q_OBJECT
public:
    RoundedPanel(QPalette::ColorRole role, qreal opacity, qreal radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPalette::ColorRole m_role;
    qreal m_opacity;
    qreal m_radius;
};
