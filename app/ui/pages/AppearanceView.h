#pragma once

#include <QWidget>

class QLabel;
class SectionBox;
class SegmentedControl;
class Studio;

// The appearance page: the colour scheme (system, light, dark), which the window applies at
// once.
class AppearanceView : public QWidget {
    Q_OBJECT
public:
    explicit AppearanceView(Studio& studio, QWidget* parent = nullptr);

private:
    void refresh();

    Studio& m_studio;
    SectionBox* m_section;
    QLabel* m_label;
    SegmentedControl* m_schemes;
    QLabel* m_note;
};
