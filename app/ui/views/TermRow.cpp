/*
 * Shows one term and reports clicks on its buttons as signals carrying that term; it changes no
 * settings itself. The constructor builds the widgets without any text, so a new row needs setTerm
 * before it is shown. setTerm fills the labels and then calls refresh, which can also be called
 * alone when the language changes.
 */
#include "ui/views/TermRow.h"

#include "studio/Studio.h"
#include "ui/widgets/PageStyle.h"
#include "ui/widgets/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

TermRow::TermRow(Studio& studio, QWidget* parent)
    : QWidget(parent), m_studio(studio), m_spelling(new QLabel(this)), m_heard(new QLabel(this)),
      m_edit(new QPushButton(this)), m_delete(new QToolButton(this)) {
    setObjectName(QStringLiteral("termRow"));
    m_spelling->setObjectName(QStringLiteral("termSpelling"));
    // Both labels show the user's own text, so markup in it must stay literal.
    m_spelling->setTextFormat(Qt::PlainText);
    m_spelling->setFont(PageStyle::font(this, PageStyle::TextStyle::headline));
    m_heard->setObjectName(QStringLiteral("termHeard"));
    m_heard->setTextFormat(Qt::PlainText);
    PageStyle::makeSecondary(m_heard);
    for (QLabel* label : {m_spelling, m_heard}) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setWordWrap(true);
        label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    m_edit->setObjectName(QStringLiteral("editTerm"));
    m_delete->setObjectName(QStringLiteral("deleteTerm"));
    m_delete->setAutoRaise(true);
    m_delete->setFocusPolicy(Qt::StrongFocus);
    m_delete->setIcon(Symbols::icon(Symbol::discard));
    PageStyle::makeDestructive(m_delete);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(12);
    // The labels share the width left by the buttons 2 to 3: of 500 free pixels, about 200 go to
    // the spelling and 300 to the heard phrase.
    row->addWidget(m_spelling, 2);
    row->addWidget(m_heard, 3);
    row->addWidget(m_edit);
    row->addWidget(m_delete);

    // m_term is read at the time of the click, so a row given another term by setTerm reports the
    // new one without reconnecting.
    connect(m_edit, &QPushButton::clicked, this, [this] { emit editRequested(m_term); });
    connect(m_delete, &QToolButton::clicked, this, [this] { emit deleteRequested(m_term); });
}

void TermRow::setTerm(const Term& term) {
    m_term = term;
    m_spelling->setText(term.spelling);
    m_spelling->setToolTip(term.spelling);
    m_heard->setText(term.heard);
    m_heard->setToolTip(term.heard);
    refresh();
}

void TermRow::refresh() {
    m_edit->setText(m_studio.text("Edit", "Upravit"));
    m_delete->setAccessibleName(m_studio.text("Delete term", "Smazat výraz"));
    m_delete->setToolTip(m_delete->accessibleName());
    // Buttons repeated on every row say which term they act on.
    m_edit->setAccessibleDescription(m_term.spelling);
    m_delete->setAccessibleDescription(m_term.spelling);
}
