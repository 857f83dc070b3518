/*
 * Builds the overview page from three blocks and a footnote, and fills it from the Studio. The
 * make functions create the widgets without their translated texts; refresh() then sets those
 * texts, the figures and the visibility from the Studio's current state, and runs again on each
 * connected signal. The welcome button either opens the dictation page or asks for the guide, by
 * the same connected() test that chooses its label.
 */
#include "ui/pages/Dashboard.h"

#include "DashboardStatistics.h"
#include "studio/Studio.h"
#include "ui/widgets/BrandMark.h"
#include "ui/widgets/ClampedText.h"
#include "ui/widgets/PageStyle.h"
#include "ui/widgets/ProminentButton.h"
#include "ui/widgets/RoundedPanel.h"
#include "ui/widgets/SectionBox.h"
#include "ui/widgets/StatTile.h"
#include "ui/widgets/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using PageStyle::TextStyle;

// The make functions have to run before refresh(), which dereferences the members they assign
// without a null check. They are called in the order the blocks stand on the page.
Dashboard::Dashboard(Studio& studio, QWidget* parent) : QWidget(parent), m_studio(studio) {
    setObjectName(QStringLiteral("dashboard"));
    QVBoxLayout* column = PageStyle::pageColumn(this);
    column->addWidget(makeWelcome());
    column->addWidget(makeStatistics());
    m_footnote = new QLabel(this);
    m_footnote->setObjectName(QStringLiteral("statisticsFootnote"));
    m_footnote->setWordWrap(true);
    m_footnote->setFont(PageStyle::font(this, TextStyle::caption));
    PageStyle::makeSecondary(m_footnote);
    column->addWidget(m_footnote);
    column->addWidget(makeLatest());
    column->addStretch(1);

    // entriesChanged moves the figures and the latest text, connectedChanged the welcome, and
    // prefsChanged the language and the shortcut name. They all end in one full refresh().
    for (auto signal : {&Studio::entriesChanged, &Studio::connectedChanged, &Studio::prefsChanged})
        connect(&m_studio, signal, this, &Dashboard::refresh);
    refresh();
}

QWidget* Dashboard::makeWelcome() {
    auto* card = new RoundedPanel(QPalette::Highlight, 0.065, 24, this);
    card->setObjectName(QStringLiteral("welcome"));
    auto* name = new QLabel(QStringLiteral("Parlino"), card);
    name->setFont(PageStyle::font(this, TextStyle::title));
    m_subtitle = new QLabel(card);
    m_subtitle->setObjectName(QStringLiteral("welcomeSubtitle"));
    m_subtitle->setWordWrap(true);
    // The subtitle takes in the shortcut name from the preferences, so plain text keeps a
    // character such as < from being read as markup.
    m_subtitle->setTextFormat(Qt::PlainText);
    PageStyle::makeSecondary(m_subtitle);
    m_action = new ProminentButton(card);
    m_action->setObjectName(QStringLiteral("welcomeAction"));
    connect(m_action, &QPushButton::clicked, this, &Dashboard::act);

    auto* text = new QVBoxLayout;
    text->setSpacing(11);
    text->addWidget(name);
    text->addWidget(m_subtitle);
    text->addWidget(m_action, 0, Qt::AlignLeft);

    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(25, 25, 25, 25);
    row->setSpacing(22);
    // Stretch 1 gives spare width to the text; the mark keeps its own.
    row->addLayout(text, 1);
    row->addWidget(new BrandMark(108, card), 0, Qt::AlignVCenter);
    return card;
}

QWidget* Dashboard::makeStatistics() {
    auto* tiles = new QWidget(this);
    auto* row = new QHBoxLayout(tiles);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_dictations = new StatTile(Symbol::microphone, tiles);
    m_dictations->setObjectName(QStringLiteral("dictationsTile"));
    m_words = new StatTile(Symbol::textLines, tiles);
    m_words->setObjectName(QStringLiteral("wordsTile"));
    m_saved = new StatTile(Symbol::timer, tiles);
    m_saved->setObjectName(QStringLiteral("timeSavedTile"));
    for (StatTile* tile : {m_dictations, m_words, m_saved})
        row->addWidget(tile, 1);
    return tiles;
}

// Holds two faces of the same box: the text with its history button, and the m_empty row.
// refresh() shows one of them at a time; both are built here once, so switching only changes
// visibility.
SectionBox* Dashboard::makeLatest() {
    m_latest = new SectionBox(QString(), this);
    m_latest->setObjectName(QStringLiteral("latestTranscript"));
    m_latestText = new ClampedText(3, m_latest);
    m_latestText->setObjectName(QStringLiteral("latestText"));
    m_history = new QPushButton(m_latest);
    m_history->setObjectName(QStringLiteral("openHistory"));
    connect(m_history, &QPushButton::clicked, this, [this] { m_studio.setPage(Page::history); });

    m_empty = new QWidget(m_latest);
    auto* emptyRow = new QHBoxLayout(m_empty);
    emptyRow->setContentsMargins(0, 0, 0, 0);
    auto* bubble = new SymbolView(Symbol::textBubble, 18, QPalette::PlaceholderText, m_empty);
    m_emptyText = new QLabel(m_empty);
    m_emptyText->setObjectName(QStringLiteral("noTranscript"));
    m_emptyText->setWordWrap(true);
    PageStyle::makeSecondary(m_emptyText);
    emptyRow->addWidget(bubble, 0, Qt::AlignTop);
    emptyRow->addWidget(m_emptyText, 1);

    m_latest->body()->addWidget(m_latestText);
    m_latest->body()->addWidget(m_history, 0, Qt::AlignLeft);
    m_latest->body()->addWidget(m_empty);
    return m_latest;
}

// Asks connected() at the click instead of remembering what the button last said. Without a
// connection the page opens nothing itself: it emits guideRequested() and leaves the guide to
// whoever listens.
void Dashboard::act() {
    if (m_studio.connected())
        m_studio.setPage(Page::dictation);
    else
        emit guideRequested();
}

void Dashboard::refresh() {
    const bool connected = m_studio.connected();
    m_subtitle->setText(
        connected ? m_studio.text("Start in a text field with", "Začněte v textovém poli pomocí") +
                        QLatin1Char(' ') + m_studio.prefs().shortcutName
                  : m_studio.text("Connect your API key to turn speech into text.",
                                  "Připojte vlastní API klíč a proměňte řeč v text."));
    m_action->setText(connected ? m_studio.text("Dictation", "Diktování")
                                : m_studio.text("Set up dictation", "Nastavit diktování"));

    // Computed from the saved entries on each call, so a change of preferences computes the
    // figures again too.
    const DashboardStatistics figures = DashboardStatistics::of(m_studio.entries());
    m_dictations->setLabel(m_studio.text("Dictations", "Diktování"));
    m_dictations->setValue(QString::number(figures.dictations));
    m_words->setLabel(m_studio.text("Words", "Slov"));
    m_words->setValue(QString::number(figures.words));
    m_saved->setLabel(m_studio.text("Time saved", "Úspora času"));
    m_saved->setValue(QString::number(figures.minutesSaved) + QStringLiteral(" min"));
    m_footnote->setText(
        m_studio.text("Based on saved history. Time saved assumes typing 40 words per "
                      "minute, less time spent dictating.",
                      "Počítáno z uložené historie. Odhad úspory vychází ze 40 napsaných "
                      "slov za minutu po odečtení času diktování."));

    m_latest->setHeading(m_studio.text("Latest transcript", "Poslední přepis"));
    const QList<Entry>& entries = m_studio.entries();
    const bool any = !entries.isEmpty();
    // first() needs a non-empty list, hence the test. It also means that the entries are expected
    // newest first. An empty history clears the text, so a deleted transcript does not linger in
    // the hidden widget.
    m_latestText->setText(any ? entries.first().output : QString());
    m_latestText->setVisible(any);
    m_history->setText(m_studio.text("History", "Historie"));
    m_history->setVisible(any);
    m_emptyText->setText(m_studio.text("Your first saved transcript will appear here.",
                                       "Zde se zobrazí první uložený přepis."));
    // The exact opposite of the two widgets above: with 0 entries only this row shows, with 1 or
    // more only the text and its button.
    m_empty->setVisible(!any);
}
