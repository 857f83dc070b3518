/*
 * Shows one saved transcript and acts on it. The card keeps its own copy of the entry: setEntry()
 * replaces it, so one card can be given another entry, and refresh() redoes only what depends on
 * language and phase. The constructor connects to no signal of the controller, so the card's owner
 * has to call refresh() after such a change. Copy uses the card's own entry, while Reprocess and
 * Delete go through the controller.
 */
#include "ui/views/HistoryCard.h"

#include "studio/Studio.h"
#include "ui/widgets/PageStyle.h"
#include "ui/widgets/Symbols.h"
#include "ui/widgets/WrappedLabel.h"

#include "DateText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace {

// Makes and names a label in one expression, as the constructor's initialiser list needs.
WrappedLabel* selectableText(QWidget* parent, const char* name) {
    auto* label = new WrappedLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

HistoryCard::HistoryCard(Studio& studio, QWidget* parent)
    : SectionBox(QString(), parent), m_studio(studio),
      m_output(selectableText(this, "transcriptOutput")), m_disclosure(new QToolButton(this)),
      m_original(selectableText(this, "transcriptOriginal")), m_copy(new QPushButton(this)),
      m_reprocess(new QPushButton(this)), m_delete(new QToolButton(this)) {
    setObjectName(QStringLiteral("historyCard"));
    m_disclosure->setObjectName(QStringLiteral("originalDisclosure"));
    // The checked state is the record of whether the original is open; showOriginal() follows it
    // through toggled.
    m_disclosure->setCheckable(true);
    m_disclosure->setAutoRaise(true);
    m_disclosure->setFocusPolicy(Qt::StrongFocus);
    m_disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disclosure->setIconSize(QSize(12, 12));
    m_original->hide();
    PageStyle::makeSecondary(m_original);

    m_copy->setObjectName(QStringLiteral("copyTranscript"));
    m_copy->setIcon(Symbols::icon(Symbol::copy));
    m_reprocess->setObjectName(QStringLiteral("reprocessTranscript"));
    m_reprocess->setIcon(Symbols::icon(Symbol::retry));
    m_delete->setObjectName(QStringLiteral("deleteTranscript"));
    m_delete->setAutoRaise(true);
    m_delete->setFocusPolicy(Qt::StrongFocus);
    m_delete->setIcon(Symbols::icon(Symbol::discard));
    PageStyle::makeDestructive(m_delete);

    auto* actions = new QHBoxLayout;
    actions->addWidget(m_copy);
    actions->addWidget(m_reprocess);
    actions->addStretch(1);
    actions->addWidget(m_delete);
    body()->setSpacing(10);
    body()->addWidget(m_output);
    body()->addWidget(m_disclosure, 0, Qt::AlignLeft);
    body()->addWidget(m_original);
    body()->addLayout(actions);

    connect(m_disclosure, &QToolButton::toggled, this, &HistoryCard::showOriginal);
    connect(m_copy, &QPushButton::clicked, this, &HistoryCard::copy);
    connect(m_reprocess, &QPushButton::clicked, this, [this] { m_studio.reprocess(m_entry); });
    connect(m_delete, &QToolButton::clicked, this, &HistoryCard::remove);
    // toggled fires only on a change and the button starts unchecked, so the first arrow icon has
    // to be set by a direct call.
    showOriginal(false);
}

// A credential matters only if the transcript would be edited: with editing off or the raw style
// this is true without one. Otherwise the chosen editing provider needs one, or OpenAI when none
// is chosen.
bool HistoryCard::canReprocess(const Studio& studio) {
    if (studio.phase() != Phase::idle)
        return false;
    const Preferences& prefs = studio.prefs();
    const bool editing = prefs.enhancementOn() && prefs.style != Style::raw;
    return !editing ||
           studio.credentials().contains(prefs.editingProvider.value_or(AIProvider::openai));
}

void HistoryCard::setEntry(const Entry& entry) {
    // Compared before m_entry is overwritten below. Unchecking hides the original through
    // showOriginal().
    if (entry.id != m_entry.id)
        m_disclosure->setChecked(false); // a card given another entry starts closed
    // Also has to come before the assignment, after which the two would be equal and the texts
    // would not be updated.
    const bool same = entry == m_entry;
    m_entry = entry;
    if (!same) {
        m_output->setText(entry.output);
        m_original->setText(entry.original);
    }
    // Runs for an unchanged entry too, since the language or the phase may have changed since the
    // last call.
    refresh();
}

void HistoryCard::refresh() {
    // Set first, because the descriptions of the buttons at the end repeat this heading.
    setHeading(DateText::abbreviated(m_entry.dateTime()) + QStringLiteral(" · ") +
               m_studio.styleName(m_entry.style));
    m_disclosure->setText(m_studio.text("Original transcript", "Původní přepis"));
    m_copy->setText(m_studio.text("Copy", "Kopírovat"));
    m_reprocess->setText(m_studio.text("Reprocess", "Zpracovat znovu"));
    m_reprocess->setEnabled(canReprocess(m_studio));
    m_delete->setAccessibleName(m_studio.text("Delete transcript", "Smazat přepis"));
    // The delete button shows only an icon, so its name appears as the tooltip as well.
    m_delete->setToolTip(m_delete->accessibleName());
    // Buttons repeated on every card say which transcript they act on.
    for (QWidget* action : {static_cast<QWidget*>(m_copy), static_cast<QWidget*>(m_reprocess),
                            static_cast<QWidget*>(m_delete)})
        action->setAccessibleDescription(heading());
}

void HistoryCard::showOriginal(bool shown) {
    m_disclosure->setIcon(Symbols::icon(shown ? Symbol::chevronDown : Symbol::chevronRight));
    m_original->setVisible(shown);
}

// Copies the output even while the original is unfolded.
void HistoryCard::copy() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(m_entry.output);
}

// Works on a copy of the list, so the controller's entries change only through replace(). Matching
// by id leaves other entries with the same text in place.
void HistoryCard::remove() {
    QList<Entry> kept = m_studio.entries();
    kept.removeIf([id = m_entry.id](const Entry& entry) { return entry.id == id; });
    m_studio.replace(kept); // a failure is the controller's message; the card then stays
}
