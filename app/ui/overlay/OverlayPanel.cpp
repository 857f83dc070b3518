/*
 * Shows the HUD in a frameless window that takes no focus, placed on the screen under the mouse.
 * The constructor clips the window and ties the HUD to the desktop settings; show() then places it
 * and wraps the mapping in two X11 calls.
 */
#include "ui/overlay/OverlayPanel.h"

#include "platform/linux/x11/FloatingPanel.h"
#include "ui/DesktopSettings.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>

OverlayPanel::OverlayPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus),
      m_hud(new HudView(this)), m_desktop(new DesktopSettings(this)) {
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
    // This must match the capsule HudView paints, and needs the fixed size set above because it
    // reads rect().
    const QRectF box = QRectF(rect()).adjusted(8, 8, -8, -8);
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    setMask(QRegion(capsule.toFillPolygon().toPolygon()));

    const auto follow = [this] {
        m_hud->setReduceMotion(m_desktop->reduceMotion());
        m_hud->setOpaque(m_desktop->highContrast());
    };
    connect(m_desktop, &DesktopSettings::changed, this, follow);
    follow();
}

// A work area of 1920 by 1040 at the origin gives x = 960 - 190 = 770 and y = 1040 - 28 - 76 =
// 936.
QPoint OverlayPanel::placement(const QRect& workArea) {
    const int x = workArea.x() + workArea.width() / 2 - panelSize.width() / 2;
    const int y = workArea.y() + workArea.height() - bottomGap - panelSize.height();
    return {x, y};
}

void OverlayPanel::show() {
    // No screen is found when the mouse position lies on none; the primary one then serves.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        move(placement(screen->availableGeometry()));
    // Window managers drop the hints whenever the window is hidden: they go with every mapping.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Read before QWidget::show(), after which isVisible() is true. Off X11 the interface is null
    // and both calls are skipped.
    const bool mapping = !isVisible() && x11 && x11->display();
    if (mapping)
        FloatingPanel::prepare(x11->display(), winId());
    QWidget::show();
    if (mapping)
        FloatingPanel::request(x11->display(), winId());
    raise();
}

void OverlayPanel::hide() {
    // The qualified name reaches the base class; a plain hide() would call itself.
    QWidget::hide();
}
