#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class Studio;

// Which provider transcribes and with which model, the Deepgram recording language, and
// whether and by whom the transcript is edited. Disabled while a dictation runs.
class ModelPickers : public QWidget {
    Q_OBJECT
public:
    explicit ModelPickers(Studio& studio, QWidget* parent = nullptr);

private:
    QComboBox* addPicker(QLabel*& label, const char* objectName);
    void refresh();

    Studio& m_studio;
    QFormLayout* m_form;
    QLabel* m_speechProviderLabel = nullptr;
    QComboBox* m_speechProvider = nullptr;
    QLabel* m_speechModelLabel = nullptr;
    QComboBox* m_speechModel = nullptr;
    QLabel* m_languageLabel = nullptr;
    QComboBox* m_language = nullptr;
    QCheckBox* m_enhancement = nullptr;
    QLabel* m_editingProviderLabel = nullptr;
    QComboBox* m_editingProvider = nullptr;
    QLabel* m_textModelLabel = nullptr;
    QComboBox* m_textModel = nullptr;
};
