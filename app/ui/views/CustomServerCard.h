#pragma once

#include "ui/widgets/SectionBox.h"

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class SymbolView;
class Studio;

// The compatible server: its address, an optional key, Test connection and Remove key, and the
// speech and text model names, typed freely with the server's own list as suggestions. Says so
// when audio would travel unencrypted to another machine. The typed key is only handed to the
// controller and the field is emptied after each use, as on the other provider cards.
class CustomServerCard : public SectionBox {
    Q_OBJECT
public:
    explicit CustomServerCard(Studio& studio, QWidget* parent = nullptr);

private:
    void refresh();
    void showNote();
    void test();
    void remove();
    void storeModels();

    Studio& m_studio;
    SymbolView* m_statusSymbol;
    QLabel* m_status;
    QLabel* m_usage;
    QFormLayout* m_form;
    QLabel* m_addressLabel;
    QLineEdit* m_address;
    QLabel* m_keyLabel;
    QLineEdit* m_key;
    QLabel* m_note;
    QPushButton* m_test;
    QPushButton* m_remove;
    QLabel* m_speechLabel;
    QComboBox* m_speechModel;
    QLabel* m_textLabel;
    QComboBox* m_textModel;
    QString m_language; // of the texts shown
};
