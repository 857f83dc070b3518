#pragma once

#include <QWidget>

class GrowingTextEdit;
class QLabel;
class QPushButton;
class RecordButton;
class SectionBox;
class StyleCombo;
class StyleRules;
class Studio;

// The dictation page: record from the window, recover a failed recording, copy the last text,
// choose the default style with its instructions, and keep the per-application rules.
class DictationView : public QWidget {
    Q_OBJECT
public:
    explicit DictationView(Studio& studio, QWidget* parent = nullptr);

protected:
    // The rule being typed lives only while the page is on screen.
    void hideEvent(QHideEvent* event) override;

private:
    SectionBox* makeRecording();
    SectionBox* makeWritingStyle();
    void refresh();
    void copyLastText();

    Studio& m_studio;
    SectionBox* m_recording = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_pending = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_discard = nullptr;
    QWidget* m_last = nullptr;
    QLabel* m_lastText = nullptr;
    QPushButton* m_copy = nullptr;
    SectionBox* m_writing = nullptr;
    QLabel* m_defaultStyleLabel = nullptr;
    StyleCombo* m_defaultStyle = nullptr;
    GrowingTextEdit* m_custom = nullptr;
    StyleRules* m_rules = nullptr;
};
