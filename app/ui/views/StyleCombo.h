#pragma once

#include "Style.h"

#include <QComboBox>

class Studio;

// A picker of the seven editing styles in their declaration order, named as the controller
// names them.
class StyleCombo : public QComboBox {
    Q_OBJECT
public:
    explicit StyleCombo(const Studio& studio, QWidget* parent = nullptr);

    Style currentStyle() const;
    // Shows the style without announcing a choice.
    void showStyle(Style style);
    void retranslate();

signals:
    void styleChosen(Style style);

private:
    const Studio& m_studio;
};
