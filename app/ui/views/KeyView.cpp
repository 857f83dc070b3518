/*
 * Fills the page with one card per provider; the custom server gets its own type of card, with
 * fields for an address and model names. The stretch at the end keeps the cards at the top.
 */
#include "ui/views/KeyView.h"

#include "ui/views/CustomServerCard.h"
#include "ui/views/ProviderCard.h"
#include "ui/widgets/PageStyle.h"

#include <QVBoxLayout>

KeyView::KeyView(Studio& studio, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("keyView"));
    QVBoxLayout* column = PageStyle::pageColumn(this);
    for (const AIProvider provider : AIProvider::allCases()) {
        if (provider == AIProvider::custom)
            column->addWidget(new CustomServerCard(studio, this));
        else
            column->addWidget(new ProviderCard(studio, provider, this));
    }
    column->addStretch(1);
}
