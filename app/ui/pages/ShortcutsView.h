#pragma once

#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QSlider;
class SectionBox;
class SegmentedControl;
class ShortcutPicker;
class Studio;

// The shortcuts page: the dictation shortcut, how it behaves (hold, hold or double-tap,
// toggle), the double-tap interval, and the switches for sounds, haptics and insertion. Where
// the desktop binds keys itself, it shows the lines that bind the shortcut to Parlino's
// commands; where it names the shortcut it bound, that name.
class ShortcutsView : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutsView(Studio& studio, QWidget* parent = nullptr);

    ShortcutPicker* picker() const { return m_picker; }

private:
    QWidget* makeBehavior();
    void refresh();

    Studio& m_studio;
    SectionBox* m_section;
    ShortcutPicker* m_picker;
    QLabel* m_failure;
    QLabel* m_trigger;
    QLabel* m_desktopNote;
    QLabel* m_bindingLines;
    QLabel* m_behaviorLabel;
    SegmentedControl* m_modes;
    QWidget* m_interval;
    QLabel* m_intervalLabel;
    QSlider* m_slider;
    QLabel* m_milliseconds;
    QCheckBox* m_sounds;
    QCheckBox* m_haptics;
    QCheckBox* m_autoInsert;
    QCheckBox* m_keepTranscript;
    QLabel* m_caption;
};
