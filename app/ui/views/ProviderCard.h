#pragma once

#include "AIProvider.h"
#include "ui/widgets/SectionBox.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SymbolView;
class Studio;

// One provider's key: whether a verified key is held, a masked field to enter a new one, Test
// key and Remove, and links to the provider's key and pricing pages. The typed key is only
// handed to the controller; the field never shows a stored key and is emptied after each use.
class ProviderCard : public SectionBox {
    Q_OBJECT
public:
    ProviderCard(Studio& studio, AIProvider provider, QWidget* parent = nullptr);

    AIProvider provider() const { return m_provider; }

private:
    void refresh();
    void test();
    void remove();

    Studio& m_studio;
    AIProvider m_provider;
    SymbolView* m_statusSymbol;
    QLabel* m_status;
    QLabel* m_usage;
    QLineEdit* m_key;
    QPushButton* m_test;
    QPushButton* m_remove;
    QToolButton* m_getKey;
    QToolButton* m_pricing;
    QString m_language; // of the texts shown
};
