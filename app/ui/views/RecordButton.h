#pragma once

#include <QWidget>

class QPushButton;
class Studio;

// Starts, finishes and cancels a dictation from inside the window. It keeps no state: label,
// enabled state and the Cancel button follow the controller's phase and connection.
class RecordButton : public QWidget {
    Q_OBJECT
public:
    // `test`: a recording started here is the setup guide's test dictation.
    RecordButton(Studio& studio, bool test, QWidget* parent = nullptr);

private:
    void refresh();
    void press();

    Studio& m_studio;
    bool m_test;
    QPushButton* m_main;
    QPushButton* m_cancel;
};
