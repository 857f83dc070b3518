#pragma once

#include "ui/widgets/RoundedPanel.h"
#include "ui/widgets/Symbols.h"

class QLabel;

// One figure of the overview: a symbol, the value and what it counts.
class StatTile : public RoundedPanel {
    Q_OBJECT
public:
    explicit StatTile(Symbol symbol, QWidget* parent = nullptr);

    void setValue(const QString& value);
    void setLabel(const QString& label);
    QString value() const;

private:
    QLabel* m_value;
    QLabel* m_label;
};
