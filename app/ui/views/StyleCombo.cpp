/*
 * Keeps every item's style as item data, so reading, selecting and renaming go by that value
 * instead of the shown text, which changes with the language.
 */
#include "ui/views/StyleCombo.h"

#include "RawValue.h"
#include "studio/Studio.h"

#include <QSignalBlocker>

StyleCombo::StyleCombo(const Studio& studio, QWidget* parent)
    : QComboBox(parent), m_studio(studio) {
    for (const Style style : allCases<Style>())
        addItem(m_studio.styleName(style), int(style));
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 carries no data, and currentStyle() would turn it into style 0.
        if (index >= 0)
            emit styleChosen(currentStyle());
    });
}

Style StyleCombo::currentStyle() const {
    return Style(currentData().toInt());
}

void StyleCombo::showStyle(Style style) {
    const QSignalBlocker quiet(this);
    setCurrentIndex(findData(int(style)));
}

void StyleCombo::retranslate() {
    for (int i = 0; i < count(); ++i)
        setItemText(i, m_studio.styleName(Style(itemData(i).toInt())));
}
