#pragma once

#include <QComboBox>
#include <QStringList>

class QMediaDevices;
class QTimer;
class Studio;

// The microphone dictation records from: the system default, or one input device by its
// description. The list follows devices being plugged in and out; a chosen device that is
// not connected stays chosen and says so.
class MicrophonePicker : public QComboBox {
    Q_OBJECT
public:
    explicit MicrophonePicker(Studio& studio, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showPopup() override;

private:
    void refresh();
    void follow(); // rebuilds the list when the inputs changed

    Studio& m_studio;
    QMediaDevices* m_devices;
    QTimer* m_poll;
    QStringList m_inputs; // id and description of each input, as last listed
};
