#pragma once

#include <QComboBox>

class Studio;

// The interface language: "Čeština" and "English", each always written in its own language.
// A choice switches every text of the application at once.
class LanguagePicker : public QComboBox {
    Q_OBJECT
public:
    explicit LanguagePicker(Studio& studio, QWidget* parent = nullptr);
};
