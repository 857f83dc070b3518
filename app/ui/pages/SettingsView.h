#pragma once

#include "ui/views/Documents.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class LanguagePicker;
class MicrophonePicker;
class SectionBox;
class Studio;

// The settings page: interface language, microphone, the tray, launch at login, the setup
// guide and the user guide; then the system permissions and software updates.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    SettingsView(Studio& studio, Documents documents, std::function<void()> openGuide,
                 QWidget* parent = nullptr);

private:
    QWidget* makeUpdates();
    void refresh();

    Studio& m_studio;
    Documents m_documents;
    SectionBox* m_general;
    QLabel* m_languageLabel;
    QLabel* m_microphoneLabel;
    LanguagePicker* m_language;
    MicrophonePicker* m_microphone;
    QCheckBox* m_keepInTray;
    QCheckBox* m_login;
    QPushButton* m_guide;
    QPushButton* m_userGuide;
    SectionBox* m_updates;
    QPushButton* m_check = nullptr;
    QLabel* m_noChannel = nullptr;
};
