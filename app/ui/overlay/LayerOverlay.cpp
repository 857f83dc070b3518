#include "ui/overlay/LayerOverlay.h"

#include "platform/linux/wayland/LayerSurface.h"
#include "ui/DesktopSettings.h"
#include "ui/overlay/OverlayPanel.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The overlay's bottom edge above the screen's.
constexpr int bottomMargin = 40;
// As often as the spinner moves; a frame goes to the compositor only when it changed.
constexpr std::chrono::milliseconds frameInterval{40};

} // namespace

std::unique_ptr<LayerOverlay> LayerOverlay::create() {
    auto surface = Wayland::LayerSurface::create(OverlayPanel::panelSize, bottomMargin);
    if (!surface)
        return nullptr;
    return std::unique_ptr<LayerOverlay>(new LayerOverlay(std::move(surface)));
}

LayerOverlay::LayerOverlay(std::unique_ptr<Wayland::LayerSurface> surface)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), m_surface(std::move(surface)),
      m_hud(new HudView(this)), m_desktop(new DesktopSettings(this)) {
    setObjectName(QStringLiteral("overlay"));
    // Shown for Qt, so that the HUD's animations run and it paints, but never mapped by Qt.
    setAttribute(Qt::WA_DontShowOnScreen);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(OverlayPanel::panelSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_hud);

    const auto follow = [this] {
        m_hud->setReduceMotion(m_desktop->reduceMotion());
        m_hud->setOpaque(m_desktop->highContrast());
    };
    connect(m_desktop, &DesktopSettings::changed, this, follow);
    follow();

    m_frames.setInterval(frameInterval);
    connect(&m_frames, &QTimer::timeout, this, &LayerOverlay::paintFrame);
}

LayerOverlay::~LayerOverlay() = default;

bool LayerOverlay::onScreen() const {
    return m_surface->isConfigured();
}

void LayerOverlay::show() {
    QWidget::show();
    m_surface->show();
    m_frame = QImage();
    paintFrame();
    m_frames.start();
}

void LayerOverlay::hide() {
    m_frames.stop();
    m_surface->hide();
    QWidget::hide();
}

// Compositors scale outputs by whole numbers for layer surfaces; a frame as fine as the finest
// screen stays sharp there and is scaled down elsewhere.
int LayerOverlay::scale() {
    qreal finest = 1;
    for (const QScreen* screen : QGuiApplication::screens())
        finest = std::max(finest, screen->devicePixelRatio());
    return int(std::ceil(finest));
}

void LayerOverlay::paintFrame() {
    const int ratio = scale();
    QImage frame(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    if (frame == m_frame)
        return;
    m_frame = frame;
    m_surface->present(frame);
}
