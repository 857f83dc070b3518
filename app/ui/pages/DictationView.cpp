/*
 * Builds the dictation page: a recording card, a writing style card and the rules. The make
 * functions create the widgets and wire their actions to the Studio; refresh() pulls texts, values
 * and visibility back from it. Edits to the custom instructions therefore go round in a loop, from
 * the field to Studio::change() to the preferences to refresh(), and refresh() guards the field
 * against its own echo.
 */
#include "ui/pages/DictationView.h"

#include "studio/Studio.h"
#include "ui/views/RecordButton.h"
#include "ui/views/StyleCombo.h"
#include "ui/views/StyleRules.h"
#include "ui/widgets/Binding.h"
#include "ui/widgets/GrowingTextEdit.h"
#include "ui/widgets/PageStyle.h"
#include "ui/widgets/SectionBox.h"
#include "ui/widgets/Symbols.h"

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

    // The preferences bring language, shortcut, style and instructions; the other two signals
    // decide whether the pending row and the last text show. refresh() handles them all alike.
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

    // The retry and discard buttons share one container, so refresh() can show or hide them
    // together, depending on whether there is pending audio.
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
    // Dictated text may hold characters that look like HTML; it has to appear as it is.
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
    // The style travels as an int: the first function reads it for the combo, the second turns the
    // chosen item's data back into a Style. The items must therefore carry the enum's number as
    // their data.
    Binding::combo(
        m_defaultStyle, m_studio, [](const Preferences& prefs) { return int(prefs.style); },
        [](Preferences& prefs, const QVariant& style) { prefs.style = Style(style.toInt()); });

    m_custom = new GrowingTextEdit(2, 6, m_writing);
    m_custom->setObjectName(QStringLiteral("customInstructions"));
    connect(m_custom, &GrowingTextEdit::textChanged, this, [this] {
        // Every keystroke is kept.
        m_studio.change([this](Preferences& prefs) { prefs.custom = m_custom->toPlainText(); });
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
    // Copies from the Studio, not from the label, so a selection made in the label makes no
    // difference.
    clipboard->setText(m_studio.lastText());
}

void DictationView::refresh() {
    const Preferences& prefs = m_studio.prefs();

    m_recording->setHeading(m_studio.text("Recording", "Nahrávání"));
    m_hint->setText(m_studio.text("In another app, use", "V jiné aplikaci použijte") +
                    QLatin1Char(' ') + prefs.shortcutName + QLatin1Char('.'));
    m_retry->setText(m_studio.text("Retry transcription", "Zopakovat přepis"));
    m_discard->setText(m_studio.text("Discard recording", "Zahodit nahrávku"));
    m_pending->setVisible(m_studio.pendingAudio().has_value());
    m_lastText->setText(m_studio.lastText());
    m_copy->setText(m_studio.text("Copy", "Kopírovat"));
    m_last->setVisible(!m_studio.lastText().isEmpty());

    m_writing->setHeading(m_studio.text("Writing style", "Styl psaní"));
    m_defaultStyleLabel->setText(m_studio.text("Default style", "Výchozí styl"));
    // A combo has no caption of its own to name it, so it borrows the label's, which must be set
    // first.
    m_defaultStyle->setAccessibleName(m_defaultStyleLabel->text());
    m_defaultStyle->retranslate();
    m_custom->setPlaceholderText(
        m_studio.text("Custom editing instructions", "Vlastní instrukce pro úpravu"));
    m_custom->setAccessibleName(m_custom->placeholderText());
    // While the user types, the field already equals the stored instructions and stays untouched;
    // setPlainText() would move the cursor to the start and drop the undo history. Only a change
    // from elsewhere gets through.
    if (m_custom->toPlainText() != prefs.custom) {
        // textChanged fires for changes made by code as well; without the blocker the new text
        // would come back as another change() in the middle of this refresh.
        const QSignalBlocker quiet(m_custom);
        m_custom->setPlainText(prefs.custom);
    }
    // The field shows when the default style or at least one rule uses custom. With another
    // default and two rules, the second of them custom, any_of finds it and the field appears;
    // with no rules the default alone decides.
    const bool customUsed = prefs.style == Style::custom ||
                            std::any_of(prefs.rules.cbegin(), prefs.rules.cend(),
                                        [](Style style) { return style == Style::custom; });
    // Hiding leaves prefs.custom as it is, so the instructions are back when custom is chosen
    // again.
    m_custom->setVisible(customUsed);
}

void DictationView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) // minimising the window is not leaving the page
        m_rules->resetDraft();
}
