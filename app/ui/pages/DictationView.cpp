#include "DictationView.h"

#include "GrowingTextEdit.h"
#include "PageStyle.h"
#include "RecordButton.h"
#include "SectionBox.h"
#include "Studio.h"
#include "StyleCombo.h"
#include "StyleRules.h"
#include "Symbols.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

DictationView::DictationView(Studio& studio, QWidget* parent) : QWidget(parent), m_studio(studio) {
    setObjectName(QStringLiteral("dictationView"));
    QVBoxLayout* column = PageStyle::pageColumn(this);
    column->addWidget(makeRecording());
    column->addWidget(makeWritingStyle());
    m_rules = new StyleRules(m_studio, this);
    column->addWidget(m_rules);
    column->addStretch(1);

    for (auto signal :
         {&Studio::prefsChanged, &Studio::pendingAudioChanged, &Studio::lastTextChanged})
        connect(&m_studio, signal, this, &DictationView::refresh);
    refresh();
}

SectionBox* DictationView::makeRecording() {
    m_recording = new SectionBox(QString(), this);
    m_recording->setObjectName(QStringLiteral("recordingCard"));
    m_hint = new QLabel(m_recording);
    m_hint->setObjectName(QStringLiteral("shortcutHint"));
    m_hint->setWordWrap(true);
    m_hint->setTextFormat(Qt::PlainText);

    auto* record = new RecordButton(m_studio, false, m_recording); // first for Tab, as on screen

    m_pending = new QWidget(m_recording);
    m_retry = new QPushButton(Symbols::icon(Symbol::retry), QString(), m_pending);
    m_retry->setObjectName(QStringLiteral("retryTranscription"));
    m_discard = new QPushButton(Symbols::icon(Symbol::discard), QString(), m_pending);
    m_discard->setObjectName(QStringLiteral("discardRecording"));
    PageStyle::makeDestructive(m_discard);
    auto* pendingRow = new QHBoxLayout(m_pending);
    pendingRow->setContentsMargins(0, 0, 0, 0);
    pendingRow->addWidget(m_retry);
    pendingRow->addWidget(m_discard);
    pendingRow->addStretch(1);
    connect(m_retry, &QPushButton::clicked, &m_studio, &Studio::retryTranscription);
    connect(m_discard, &QPushButton::clicked, &m_studio, &Studio::discardPending);

    m_last = new QWidget(m_recording);
    m_lastText = new QLabel(m_last);
    m_lastText->setObjectName(QStringLiteral("lastText"));
    m_lastText->setWordWrap(true);
    m_lastText->setTextFormat(Qt::PlainText);
    m_lastText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_copy = new QPushButton(Symbols::icon(Symbol::copy), QString(), m_last);
    m_copy->setObjectName(QStringLiteral("copyLastText"));
    connect(m_copy, &QPushButton::clicked, this, &DictationView::copyLastText);
    auto* lastColumn = new QVBoxLayout(m_last);
    lastColumn->setContentsMargins(0, 0, 0, 0);
    lastColumn->addWidget(m_lastText);
    lastColumn->addWidget(m_copy, 0, Qt::AlignLeft);

    QVBoxLayout* body = m_recording->body();
    body->addWidget(m_hint);
    body->addWidget(record);
    body->addWidget(m_pending);
    body->addWidget(m_last);
    return m_recording;
}

SectionBox* DictationView::makeWritingStyle() {
    m_writing = new SectionBox(QString(), this);
    m_writing->setObjectName(QStringLiteral("writingStyleCard"));
    m_defaultStyleLabel = new QLabel(m_writing);
    m_defaultStyle = new StyleCombo(m_studio, m_writing);
    m_defaultStyle->setObjectName(QStringLiteral("defaultStyle"));
    m_defaultStyleLabel->setBuddy(m_defaultStyle);
    connect(m_defaultStyle, &StyleCombo::styleChosen, this, [this](Style style) {
        Preferences prefs = m_studio.prefs();
        prefs.style = style;
        m_studio.setPrefs(prefs);
    });

    m_custom = new GrowingTextEdit(2, 6, m_writing);
    m_custom->setObjectName(QStringLiteral("customInstructions"));
    connect(m_custom, &GrowingTextEdit::textChanged, this, [this] {
        Preferences prefs = m_studio.prefs();
        prefs.custom = m_custom->toPlainText();
        m_studio.setPrefs(prefs); // every keystroke is kept
    });

    auto* pickerRow = new QHBoxLayout;
    pickerRow->addWidget(m_defaultStyleLabel);
    pickerRow->addWidget(m_defaultStyle);
    pickerRow->addStretch(1);
    m_writing->body()->addLayout(pickerRow);
    m_writing->body()->addWidget(m_custom);
    return m_writing;
}

void DictationView::copyLastText() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_studio.lastText());
}

void DictationView::refresh() {
    using PageStyle::text;
    const Preferences& prefs = m_studio.prefs();

    m_recording->setHeading(text(m_studio, "Recording", "Nahrávání"));
    m_hint->setText(text(m_studio, "In another app, use", "V jiné aplikaci použijte") +
                    QLatin1Char(' ') + prefs.shortcutName + QLatin1Char('.'));
    m_retry->setText(text(m_studio, "Retry transcription", "Zopakovat přepis"));
    m_discard->setText(text(m_studio, "Discard recording", "Zahodit nahrávku"));
    m_pending->setVisible(m_studio.pendingAudio().has_value());
    m_lastText->setText(m_studio.lastText());
    m_copy->setText(text(m_studio, "Copy", "Kopírovat"));
    m_last->setVisible(!m_studio.lastText().isEmpty());

    m_writing->setHeading(text(m_studio, "Writing style", "Styl psaní"));
    m_defaultStyleLabel->setText(text(m_studio, "Default style", "Výchozí styl"));
    m_defaultStyle->setAccessibleName(m_defaultStyleLabel->text());
    m_defaultStyle->retranslate();
    m_defaultStyle->showStyle(prefs.style);
    m_custom->setPlaceholderText(
        text(m_studio, "Custom editing instructions", "Vlastní instrukce pro úpravu"));
    m_custom->setAccessibleName(m_custom->placeholderText());
    if (m_custom->toPlainText() != prefs.custom) {
        const QSignalBlocker quiet(m_custom);
        m_custom->setPlainText(prefs.custom);
    }
    const bool customUsed = prefs.style == Style::custom ||
                            std::any_of(prefs.rules.cbegin(), prefs.rules.cend(),
                                        [](Style style) { return style == Style::custom; });
    m_custom->setVisible(customUsed);
}

void DictationView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) // minimising the window is not leaving the page
        m_rules->resetDraft();
}
