/*
 * Shows a form for one vocabulary term above the list of stored terms. m_editing decides what the
 * form does: empty means that saving adds a term, while an id means that saving rewrites the term
 * with that id. Rows send their edit and delete requests here, and changes go to the preferences
 * through Studio::change(). The list is rebuilt from the preferences by showTerms(), reached
 * through retranslate() on each prefsChanged.
 */
#include "ui/pages/VocabularyView.h"

#include "studio/Studio.h"
#include "ui/views/TermRow.h"
#include "ui/widgets/LazyColumn.h"
#include "ui/widgets/PageStyle.h"
#include "ui/widgets/RoundedPanel.h"
#include "ui/widgets/SectionBox.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

VocabularyView::VocabularyView(Studio& studio, QWidget* parent)
    : QWidget(parent), m_studio(studio), m_form(new SectionBox(QString(), this)),
      m_spelling(new QLineEdit(m_form)), m_heard(new QLineEdit(m_form)),
      m_save(new QPushButton(m_form)), m_cancel(new QPushButton(m_form)),
      m_explanation(new QLabel(m_form)) {
    setObjectName(QStringLiteral("vocabularyView"));
    m_form->setObjectName(QStringLiteral("termForm"));
    m_spelling->setObjectName(QStringLiteral("termSpellingField"));
    m_heard->setObjectName(QStringLiteral("termHeardField"));
    m_save->setObjectName(QStringLiteral("saveTerm"));
    m_cancel->setObjectName(QStringLiteral("cancelTerm"));
    m_explanation->setObjectName(QStringLiteral("termExplanation"));
    m_explanation->setWordWrap(true);
    m_explanation->setFont(PageStyle::font(this, PageStyle::TextStyle::caption));
    PageStyle::makeSecondary(m_explanation);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    m_form->body()->addWidget(m_spelling);
    m_form->body()->addWidget(m_heard);
    m_form->body()->addLayout(buttons);
    m_form->body()->addWidget(m_explanation);

    // The terms on one soft panel, as a list.
    auto* panel = new RoundedPanel(QPalette::WindowText, 0.06, 18, this);
    m_list = panel;
    m_list->setObjectName(QStringLiteral("termList"));
    // The first function makes a blank row and wires its signals, and the second fills it with a
    // term. The second looks up the term by position in the current preferences, so the keys
    // passed to m_rows must be in the same order as prefs.terms, as showTerms() builds them.
    m_rows = new LazyColumn(
        [this](qsizetype) {
            auto* row = new TermRow(m_studio);
            connect(row, &TermRow::editRequested, this, &VocabularyView::edit);
            connect(row, &TermRow::deleteRequested, this, &VocabularyView::remove);
            return row;
        },
        [this](QWidget* row, qsizetype index) {
            static_cast<TermRow*>(row)->setTerm(m_studio.prefs().terms.at(index));
        },
        m_list);
    m_rows->setObjectName(QStringLiteral("termRows"));
    m_rows->setSpacing(4);
    auto* listLayout = new QVBoxLayout(m_list);
    listLayout->setContentsMargins(19, 12, 12, 12);
    listLayout->addWidget(m_rows);

    QVBoxLayout* column = PageStyle::pageColumn(this);
    column->addWidget(m_form);
    column->addWidget(m_list);
    column->addStretch(1);

    connect(m_spelling, &QLineEdit::textChanged, this, &VocabularyView::showValidity);
    // Return in either field calls save() directly, past the disabled button, which is why save()
    // checks the spelling itself.
    for (QLineEdit* field : {m_spelling, m_heard})
        connect(field, &QLineEdit::returnPressed, this, &VocabularyView::save);
    connect(m_save, &QPushButton::clicked, this, &VocabularyView::save);
    connect(m_cancel, &QPushButton::clicked, this, &VocabularyView::resetForm);
    connect(&m_studio, &Studio::prefsChanged, this, &VocabularyView::retranslate);
    resetForm();
    retranslate();
}

// Stores the trimmed form. An empty spelling, or one of blanks only, is ignored and the form stays
// as it is; an empty heard phrase is accepted. On a match the lambda returns early, so the append
// at its end is reached only if no stored term has the edited id.
void VocabularyView::save() {
    const QString spelling = m_spelling->text().trimmed();
    if (spelling.isEmpty())
        return;
    const QString heard = m_heard->text().trimmed();
    const std::optional<QUuid> editing = m_editing;
    m_studio.change([&](Preferences& prefs) {
        for (Term& term : prefs.terms) {
            if (editing && term.id == *editing) {
                term.spelling = spelling;
                term.heard = heard;
                return;
            }
        }
        // Nothing being edited, or the edited term was deleted meanwhile: a new term.
        prefs.terms.append(Term(spelling, heard));
    });
    resetForm();
}

// Loads a term into the form, replacing whatever was typed there. m_editing is set before
// retranslate(), which reads it to choose the heading and to show Cancel.
void VocabularyView::edit(const Term& term) {
    m_editing = term.id;
    m_spelling->setText(term.spelling);
    m_heard->setText(term.heard);
    retranslate();
    m_spelling->setFocus();
}

void VocabularyView::remove(const Term& term) {
    // Emptying the form first matters: with the deleted id still in m_editing, a later save would
    // find no match and add the term again as a new one.
    if (m_editing == term.id)
        resetForm();
    // The id is copied into both lambdas, so the comparison does not depend on term staying valid
    // while entries are being removed.
    m_studio.change([id = term.id](Preferences& prefs) {
        prefs.terms.removeIf([id](const Term& stored) { return stored.id == id; });
    });
}

void VocabularyView::resetForm() {
    // Must precede retranslate(), which would otherwise keep the editing heading and the Cancel
    // button.
    m_editing.reset();
    m_spelling->clear();
    m_heard->clear();
    retranslate();
}

void VocabularyView::showValidity() {
    m_save->setEnabled(!m_spelling->text().trimmed().isEmpty());
}

void VocabularyView::showTerms() {
    const QList<Term>& terms = m_studio.prefs().terms;
    QList<QUuid> keys;
    keys.reserve(terms.size());
    for (const Term& term : terms)
        keys.append(term.id);
    // Compares ids, not contents. Correcting a spelling leaves the ids equal, so the existing rows
    // are only refreshed; adding or deleting a term changes the list and hands over new keys.
    // Without the refresh a corrected term would go on showing its old text.
    if (keys != m_rows->keys())
        m_rows->setKeys(keys);
    else
        m_rows->refreshRows();
    m_list->setVisible(!terms.isEmpty());
}

// Does more than the wording: it also switches the form between adding and editing and updates the
// list. The text typed into the two fields is left alone, so a preferences change elsewhere does
// not disturb a term being entered.
void VocabularyView::retranslate() {
    const bool editing = m_editing.has_value();
    m_form->setHeading(editing ? m_studio.text("Edit term", "Upravit výraz")
                               : m_studio.text("New term", "Nový výraz"));
    m_spelling->setPlaceholderText(
        m_studio.text("Correct spelling (e.g. Next.js)", "Správný zápis (např. Next.js)"));
    // The fields have no labels, so the placeholder also serves as the name for screen readers.
    m_spelling->setAccessibleName(m_spelling->placeholderText());
    m_heard->setPlaceholderText(m_studio.text("Misheard phrase to replace (optional)",
                                              "Chybný přepis k nahrazení (volitelné)"));
    m_heard->setAccessibleName(m_heard->placeholderText());
    m_save->setText(m_studio.text("Save term", "Uložit výraz"));
    m_cancel->setText(m_studio.text("Cancel", "Zrušit"));
    m_cancel->setVisible(editing);
    m_explanation->setText(m_studio.text(
        "Terms are shared with supported providers as transcription context. Replacements apply "
        "during AI editing.",
        "Výrazy se při přepisu sdílí s podporovaným poskytovatelem jako kontext. Náhrady se "
        "použijí při AI úpravě."));
    showValidity();
    showTerms();
}

// Leaving the page discards unsaved input and ends any editing, so the form is blank and ready for
// a new term on return.
void VocabularyView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) // minimising the window is not leaving the page
        resetForm();
}
