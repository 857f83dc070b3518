/*
 * Paints the shared application icon across a fixed square that takes no focus.
 */
#include "ui/widgets/BrandMark.h"

#include <QIcon>
#include <QPainter>

BrandMark::BrandMark(int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    // Decoration only: assistive technology has nothing to read here.
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
}

QIcon BrandMark::icon() {
    // Built on first use and then shared by every mark and other callers of icon().
    static const QIcon icon(QStringLiteral(":/icons/parlino.svg"));
    return icon;
}

void BrandMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    icon().paint(&painter, rect());
}
