/*
 * Builds a page that stacks a titled card of model pickers above a key view, and sets the card's
 * heading again on each preferences change so that it follows the interface language.
 */
#include "ui/pages/ModelsView.h"

#include "studio/Studio.h"
#include "ui/views/KeyView.h"
#include "ui/views/ModelPickers.h"
#include "ui/widgets/PageStyle.h"
#include "ui/widgets/SectionBox.h"

#include <QVBoxLayout>

ModelsView::ModelsView(Studio& studio, QWidget* parent)
    : QWidget(parent), m_studio(studio), m_processing(new SectionBox(QString(), this)) {
    setObjectName(QStringLiteral("modelsView"));
    m_processing->setObjectName(QStringLiteral("processingCard"));
    m_processing->body()->addWidget(new ModelPickers(studio, m_processing));
    QVBoxLayout* column = PageStyle::pageColumn(this);
    column->addWidget(m_processing);
    column->addWidget(new KeyView(studio, this));
    column->addStretch(1);
    connect(&m_studio, &Studio::prefsChanged, this, &ModelsView::retranslate);
    // The card was created with an empty heading, so this first call supplies the text; later ones
    // come from prefsChanged.
    retranslate();
}

void ModelsView::retranslate() {
    m_processing->setHeading(m_studio.text("Dictation processing", "Zpracování diktátu"));
}
