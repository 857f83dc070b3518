/*
 * Searches and lists the saved transcripts. A change of the search text or the entries goes
 * through filter(), which keeps HistorySearch's matches in m_shown and hands their ids to the
 * LazyColumn; the column's callbacks then look rows up through m_shown. retranslate() renews the
 * texts and calls filter() only if it must, and an idle timer prepares the search texts in steps.
 * Leaving the page closes the confirmation, and coming back clears the search.
 */
#include "ui/pages/HistoryView.h"

#include "studio/Studio.h"
#include "ui/views/HistoryCard.h"
#include "ui/widgets/LazyColumn.h"
#include "ui/widgets/PageStyle.h"
#include "ui/widgets/Symbols.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

using PageStyle::TextStyle;

HistoryView::HistoryView(Studio& studio, QWidget* parent)
    : QWidget(parent), m_studio(studio), m_field(new QLineEdit(this)),
      m_deleteAll(new QPushButton(this)), m_count(new QLabel(this)), m_empty(new QWidget(this)),
      m_emptyTitle(new QLabel(m_empty)), m_preparing(new QTimer(this)) {
    setObjectName(QStringLiteral("historyView"));
    m_field->setObjectName(QStringLiteral("searchTranscripts"));
    m_field->setClearButtonEnabled(true);
    m_field->addAction(Symbols::icon(Symbol::magnifier, QPalette::PlaceholderText),
                       QLineEdit::LeadingPosition);
    m_deleteAll->setObjectName(QStringLiteral("deleteAll"));
    PageStyle::makeDestructive(m_deleteAll);
    m_count->setObjectName(QStringLiteral("matchCount"));
    m_count->setFont(PageStyle::font(this, TextStyle::caption));
    PageStyle::makeSecondary(m_count);

    // The empty state: the clock and one line, in the middle of the page.
    m_empty->setObjectName(QStringLiteral("historyEmpty"));
    auto* clock = new SymbolView(Symbol::clock, 44, QPalette::PlaceholderText, m_empty);
    m_emptyTitle->setObjectName(QStringLiteral("historyEmptyTitle"));
    m_emptyTitle->setFont(PageStyle::font(this, TextStyle::largeValue));
    PageStyle::makeSecondary(m_emptyTitle);
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(0, 48, 0, 48);
    emptyColumn->setSpacing(12);
    emptyColumn->addWidget(clock, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);

    // One function makes a blank card, the other fills it. A row goes through two lists: with
    // m_shown = {4, 9}, row 1 shows entries().at(9). The positions hold only for the entries that
    // filter() last searched, so a change of the entries has to reach filter() before rows are
    // filled again.
    m_cards = new LazyColumn([this](qsizetype) { return new HistoryCard(m_studio); },
                             [this](QWidget* row, qsizetype index) {
                                 static_cast<HistoryCard*>(row)->setEntry(
                                     m_studio.entries().at(m_shown.at(index)));
                             },
                             this);
    m_cards->setObjectName(QStringLiteral("historyCards"));
    m_cards->setSpacing(12);

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(m_field, 1);
    searchRow->addWidget(m_deleteAll);
    QVBoxLayout* column = PageStyle::pageColumn(this);
    column->setSpacing(12);
    column->addLayout(searchRow);
    column->addWidget(m_count);
    column->addWidget(m_empty);
    column->addWidget(m_cards);
    column->addStretch(1);

    // Folding a long history for the search takes a while: done in small steps when idle.
    m_preparing->setInterval(0);
    // Interval 0 fires once per pass of the event loop, so input gets its turn between steps; the
    // timer runs until prepare() returns true.
    connect(m_preparing, &QTimer::timeout, this, [this] {
        if (m_search.prepare(200))
            m_preparing->stop();
    });
    connect(m_field, &QLineEdit::textChanged, this, &HistoryView::filter);
    connect(m_deleteAll, &QPushButton::clicked, this, &HistoryView::confirmDeleteAll);
    connect(&m_studio, &Studio::entriesChanged, this, &HistoryView::filter);
    connect(&m_studio, &Studio::prefsChanged, this, &HistoryView::retranslate);
    // These signals change no entry and no match, so refreshing the rows is enough and the search
    // need not run.
    for (auto signal : {&Studio::phaseChanged, &Studio::credentialsChanged})
        connect(&m_studio, signal, m_cards, &LazyColumn::refreshRows);
    retranslate();
}

void HistoryView::filter() {
    const QList<Entry>& entries = m_studio.entries();
    // The index has to know the current entries before find(), or the positions could refer to an
    // older list.
    m_search.index(entries);
    m_preparing->start(); // the search texts get ready while the user looks at the list
    const QString search = m_field->text();
    m_shown = m_search.find(search);
    // The column gets ids, not positions: a new transcript can shift positions, while an id stays
    // with its entry.
    QList<QUuid> keys;
    keys.reserve(m_shown.size());
    for (const qsizetype position : std::as_const(m_shown))
        keys.append(entries.at(position).id);
    m_cards->setKeys(keys);

    // Follows the whole history, not the matches, because the button deletes everything even
    // during a search.
    m_deleteAll->setEnabled(!entries.isEmpty());
    m_emptyTitle->setText(search.isEmpty()
                              ? m_studio.text("No transcripts yet", "Zatím žádné přepisy")
                              : m_studio.text("No matches", "Žádné výsledky"));
    m_empty->setVisible(m_shown.isEmpty());
    // Czech needs three forms: 1 výsledek, 2 to 4 výsledky, 5 výsledků.
    m_count->setText(
        m_studio.count(m_shown.size(), {"match", "matches", "výsledek", "výsledky", "výsledků"}));
    m_count->setVisible(!search.isEmpty() && !m_shown.isEmpty());
    m_field->setAccessibleDescription(m_count->isVisible() ? m_count->text() : QString());
}

// m_shown is still empty on the constructor's call, so filter() is sure to run then and fill the
// page.
void HistoryView::retranslate() {
    m_field->setPlaceholderText(m_studio.text("Search transcripts", "Hledat v přepisech"));
    m_field->setAccessibleName(m_field->placeholderText());
    m_deleteAll->setText(m_studio.text("Delete all", "Smazat vše"));
    // Settings change with every keystroke elsewhere (custom instructions): the search runs
    // again only when its texts need another language.
    if (m_language != m_studio.prefs().language || m_shown.isEmpty()) {
        m_language = m_studio.prefs().language;
        filter();
    }
    m_cards->refreshRows(); // headings and whether Reprocess can run follow the settings
}

// One box at a time. WA_DeleteOnClose destroys it when it closes, and the QPointer then becomes
// null by itself, so the next click can open a new one.
void HistoryView::confirmDeleteAll() {
    if (m_confirmation)
        return;
    auto* box = new QMessageBox(this);
    m_confirmation = box;
    box->setObjectName(QStringLiteral("deleteAllConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(m_studio.text("Delete all history?", "Smazat celou historii?"));
    box->setText(box->windowTitle());
    QPushButton* remove = box->addButton(m_studio.text("Delete history", "Smazat historii"),
                                         QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("confirmDeleteAll"));
    PageStyle::makeDestructive(remove);
    QPushButton* cancel =
        box->addButton(m_studio.text("Cancel", "Zrušit"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelDeleteAll"));
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // open() returns at once, so the answer arrives here. Only the remove button empties the
    // history; after Cancel, Escape or the reject() from hideEvent(), clickedButton() is something
    // else.
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        if (box->clickedButton() == remove)
            m_studio.replace({});
    });
    box->open();
}

void HistoryView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) // minimising the window is not leaving the page
        return;
    // Cleared when the page comes back: the window may be closing now, no time to make cards.
    m_leftPage = true;
    if (m_confirmation)
        m_confirmation->reject();
}

void HistoryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // exchange() reads and resets the flag in one step, so a return from minimising keeps the
    // search. Clearing a non-empty field emits textChanged, and through it filter() brings back
    // the whole list.
    if (std::exchange(m_leftPage, false))
        m_field->clear();
}
