#pragma once

#include <QWidget>

class QLabel;
class Studio;

// The setup guide's own steps; the other two are the providers' and the permissions' views.

// Step 0: what Parlino does, what it costs, where the audio goes, and the shortcut to press.
class GuideIntroduction : public QWidget {
    Q_OBJECT
public:
    explicit GuideIntroduction(Studio& studio, QWidget* parent = nullptr);

private:
    void refresh();

    Studio& m_studio;
    QLabel* m_title;
    QLabel* m_summary;
    QLabel* m_languages;
    QLabel* m_cost;
    QLabel* m_audio;
    QLabel* m_shortcut;
};

// Step 3: a test dictation from the record button, its transcript shown below it.
class GuideTestDictation : public QWidget {
    Q_OBJECT
public:
    explicit GuideTestDictation(Studio& studio, QWidget* parent = nullptr);

private:
    void refresh();

    Studio& m_studio;
    QLabel* m_title;
    QLabel* m_explanation;
    QLabel* m_result;
};
