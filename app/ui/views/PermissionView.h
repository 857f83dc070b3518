#pragma once

#include "ui/widgets/SectionBox.h"

class QLabel;
class Studio;

// What the desktop lets dictation do: record from a microphone, and reach other applications'
// text fields for direct insertion. Each row shows "Allowed" or a button that asks for it; both
// are asked afresh on every permission revision of the controller.
class PermissionView : public SectionBox {
    Q_OBJECT
public:
    explicit PermissionView(Studio& studio, QWidget* parent = nullptr);

private:
    class Row;

    void reread(); // asks the desktop
    void refresh();

    Studio& m_studio;
    Row* m_microphone;
    Row* m_accessibility;
    QLabel* m_explanation;
    bool m_microphoneGranted = false;
    bool m_accessibilityGranted = false;
};
