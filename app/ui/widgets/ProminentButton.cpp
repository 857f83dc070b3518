/*
 * Adds 16 by 6 pixels to both size hints, so the extra room remains when a layout shrinks the
 * button to its minimum.
 */
#include "ui/widgets/ProminentButton.h"

#include "ui/widgets/PageStyle.h"

ProminentButton::ProminentButton(QWidget* parent) : QPushButton(parent) {
    PageStyle::makeProminent(this);
}

QSize ProminentButton::sizeHint() const {
    return QPushButton::sizeHint() + QSize(16, 6);
}

QSize ProminentButton::minimumSizeHint() const {
    return QPushButton::minimumSizeHint() + QSize(16, 6);
}
