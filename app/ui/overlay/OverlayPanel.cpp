#include "ui/overlay/OverlayPanel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>

OverlayPanel::OverlayPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus),
      m_hud(new HudView(this)) {
    setObjectName(QStringLiteral("overlay"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(panelSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_hud);

    // Without a compositor a translucent window shows black corners: clip to the capsule.
    QPainterPath capsule;
    const QRectF box = QRectF(rect()).adjusted(8, 8, -8, -8);
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    setMask(QRegion(capsule.toFillPolygon().toPolygon()));
}

QPoint OverlayPanel::placement(const QRect& workArea) {
    const int x = workArea.x() + workArea.width() / 2 - panelSize.width() / 2;
    const int y = workArea.y() + workArea.height() - bottomGap - panelSize.height();
    return {x, y};
}

void OverlayPanel::show() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        move(placement(screen->availableGeometry()));
    QWidget::show();
    raise();
}

void OverlayPanel::hide() {
    QWidget::hide();
}
