/*
 * Drives a dictation with one main button, whose action depends on the controller's phase, and a
 * Cancel button wired straight to the controller. A click calls the controller, and its signals
 * bring refresh() back to redraw both buttons, so press() changes no widget itself.
 */
#include "ui/views/RecordButton.h"

#include "studio/Studio.h"
#include "ui/widgets/PageStyle.h"
#include "ui/widgets/ProminentButton.h"
#include "ui/widgets/Symbols.h"

#include <QHBoxLayout>
#include <QPushButton>

RecordButton::RecordButton(Studio& studio, bool test, QWidget* parent)
    : QWidget(parent), m_studio(studio), m_test(test), m_main(new ProminentButton(this)),
      m_cancel(new QPushButton(this)) {
    m_main->setObjectName(QStringLiteral("recordButton"));
    m_cancel->setObjectName(QStringLiteral("cancelRecording"));
    m_cancel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_main);
    row->addWidget(m_cancel);
    row->addStretch(1);

    connect(m_main, &QPushButton::clicked, this, &RecordButton::press);
    connect(m_cancel, &QPushButton::clicked, &m_studio, &Studio::cancel);
    for (auto signal : {&Studio::phaseChanged, &Studio::phaseNameChanged, &Studio::connectedChanged,
                        &Studio::prefsChanged})
        connect(&m_studio, signal, this, &RecordButton::refresh);
    refresh();
}

// Treats each phase but recording as a start. That relies on refresh() disabling the button while
// transcribing, editing or reprocessing, so a start comes from idle.
void RecordButton::press() {
    if (m_studio.phase() == Phase::recording)
        m_studio.finish();
    else
        m_test ? m_studio.startTest() : m_studio.startRecording();
}

void RecordButton::refresh() {
    const Phase phase = m_studio.phase();
    // There is no default case: a phase added without one would leave the previous label standing.
    switch (phase) {
    case Phase::idle:
        m_main->setText(m_studio.text("Start recording", "Začít nahrávat"));
        break;
    case Phase::recording:
        m_main->setText(m_studio.text("Finish recording", "Dokončit nahrávku"));
        break;
    case Phase::transcribing:
    case Phase::editing:
    case Phase::reprocessing:
        m_main->setText(m_studio.phaseName());
        break;
    }
    const Symbol symbol = phase == Phase::recording ? Symbol::stop : Symbol::microphone;
    m_main->setIcon(Symbols::icon(symbol, QPalette::HighlightedText));
    // If the connection drops during a recording, this button is disabled, yet Cancel stays
    // visible because it depends on the phase alone.
    m_main->setEnabled(m_studio.connected() && (phase == Phase::idle || phase == Phase::recording));
    m_cancel->setText(m_studio.text("Cancel", "Zrušit"));
    m_cancel->setVisible(phase != Phase::idle);
}
