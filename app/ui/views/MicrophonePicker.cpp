/*
 * Keeps a list of audio inputs in step with the machine and stores the user's choice by device id.
 * follow() is the check run by the timer, by Qt's device signal, on showing and before the list
 * opens; it calls refresh() only when the inputs differ from m_inputs. refresh() rebuilds all
 * items and selects the stored device.
 */
#include "ui/views/MicrophonePicker.h"

#include "studio/Studio.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSignalBlocker>
#include <QTimer>

MicrophonePicker::MicrophonePicker(Studio& studio, QWidget* parent)
    : QComboBox(parent), m_studio(studio), m_devices(new QMediaDevices(this)),
      m_poll(new QTimer(this)) {
    setObjectName(QStringLiteral("microphonePicker"));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Qt 6.4 updates the list of inputs on PulseAudio without announcing it: while the picker
    // is on screen it looks again now and then, which costs a copy of a short list.
    m_poll->setInterval(1500);
    connect(m_poll, &QTimer::timeout, this, &MicrophonePicker::follow);
    connect(m_devices, &QMediaDevices::audioInputsChanged, this, &MicrophonePicker::follow);
    connect(&m_studio, &Studio::prefsChanged, this, &MicrophonePicker::refresh);
    // activated comes only from the user, so the selection made in refresh() is not written back.
    // The default's empty id is stored as no microphone.
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QString id = itemData(index).toString();
        m_studio.change([&](Preferences& prefs) {
            prefs.microphone = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        });
    });
    refresh();
}

void MicrophonePicker::showEvent(QShowEvent* event) {
    QComboBox::showEvent(event);
    follow();
    m_poll->start();
}

void MicrophonePicker::hideEvent(QHideEvent* event) {
    QComboBox::hideEvent(event);
    m_poll->stop();
}

void MicrophonePicker::showPopup() {
    // Before the base call, so that the list opens with the current devices.
    follow();
    QComboBox::showPopup();
}

namespace {

// Flat pairs: two devices give four strings, id before description. A device that only changes its
// description therefore counts as a change too.
QStringList listInputs() {
    QStringList inputs;
    for (const QAudioDevice& device : QMediaDevices::audioInputs())
        inputs << QString::fromUtf8(device.id()) << device.description();
    return inputs;
}

} // namespace

void MicrophonePicker::follow() {
    if (listInputs() != m_inputs)
        refresh();
}

void MicrophonePicker::refresh() {
    const QSignalBlocker quiet(this);
    const QString chosen = m_studio.prefs().microphone.value_or(QString());
    m_inputs = listInputs();
    clear();
    addItem(m_studio.text("System default", "Výchozí systémový"), QString());
    // Steps over the pairs; the description is shown and the id kept as data.
    for (qsizetype i = 0; i + 1 < m_inputs.size(); i += 2)
        addItem(m_inputs[i + 1], m_inputs[i]);
    // Without a stored choice this finds the first item, whose data is empty too.
    int index = findData(chosen);
    if (index < 0) {
        // The entry carries the missing device's id, so it is found by that id again once the
        // device is back.
        addItem(m_studio.text("%1 (not connected)", "%1 (nepřipojen)").arg(chosen), chosen);
        index = count() - 1;
    }
    setCurrentIndex(index);
    setAccessibleName(m_studio.text("Microphone", "Mikrofon"));
}
