/*
 * Keeps a card of per-application style rules in step with the settings. Saving or removing a rule
 * goes through m_studio.change, and the rows are not touched there: prefsChanged leads to refresh,
 * which rebuilds them if the rules or the language differ from the copies last shown. The new-rule
 * row works from the text of its field, which decides whether Save is enabled and whether the last
 * application is still worth offering.
 */
#include "ui/views/StyleRules.h"
#include "AppIdentity.h"

#include "studio/Studio.h"
#include "ui/views/StyleCombo.h"
#include "ui/widgets/Binding.h"
#include "ui/widgets/PageStyle.h"
#include "ui/widgets/Symbols.h"

#include <QCheckBox>
#include <QCompleter>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Identifiers in plain code-point order, upper case before lower case.
QStringList sortedIdentifiers(const QMap<QString, Style>& rules) {
    QStringList keys = rules.keys();
    // "XTerm" comes before "code", since X is 88 and c is 99. For U+FF21 and U+1F600, UTF-16 would
    // compare 0xFF21 with the surrogate 0xD83D and put the second first; by code point it comes
    // last.
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        // UTF-16 order differs from code-point order above U+D7FF; compare code points.
        const QList<uint> left = a.toUcs4();
        const QList<uint> right = b.toUcs4();
        return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(),
                                            right.cend());
    });
    return keys;
}

// This application's windows are known by their desktop file, or without an installed one by
// their WM_CLASS: the application's name ("Parlino").
bool ownApplication(const QString& identifier) {
    // The first two tests match a prefix, so an identifier that continues after it counts too,
    // while the last needs the whole name in any letter case. The isEmpty test matters because
    // every string starts with an empty one: without it, an unset desktop file name would make all
    // applications look like this one.
    return identifier.startsWith(AppIdentity::identifier()) ||
           (!QGuiApplication::desktopFileName().isEmpty() &&
            identifier.startsWith(QGuiApplication::desktopFileName())) ||
           identifier.compare(QGuiApplication::applicationName(), Qt::CaseInsensitive) == 0;
}

} // namespace

StyleRules::StyleRules(Studio& studio, QWidget* parent)
    : SectionBox(QString(), parent), m_studio(studio), m_rows(new QVBoxLayout),
      m_identifier(new QLineEdit(this)), m_completer(new QCompleter(this)),
      m_style(new StyleCombo(studio, this)), m_save(new QPushButton(this)),
      m_suggestion(new QToolButton(this)), m_gmail(new QCheckBox(this)),
      m_gmailNote(new QLabel(this)) {
    setObjectName(QStringLiteral("styleRules"));
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(6);

    m_identifier->setObjectName(QStringLiteral("newRuleIdentifier"));
    m_identifier->setClearButtonEnabled(true);
    // showSuggestion casts the completer's model to QStringListModel without a check, so this type
    // must stay in step with it.
    m_completer->setModel(new QStringListModel(m_completer));
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_identifier->setCompleter(m_completer);
    m_style->setObjectName(QStringLiteral("newRuleStyle"));
    m_save->setObjectName(QStringLiteral("saveRule"));
    m_suggestion->setObjectName(QStringLiteral("ruleSuggestion"));
    m_suggestion->setAutoRaise(true);
    m_suggestion->setFocusPolicy(Qt::StrongFocus);
    PageStyle::makeLink(m_suggestion);
    m_gmail->setObjectName(QStringLiteral("gmailRule"));
    m_gmailNote->setObjectName(QStringLiteral("gmailExplanation"));
    m_gmailNote->setWordWrap(true);
    m_gmailNote->setFont(PageStyle::font(this, PageStyle::TextStyle::caption));
    PageStyle::makeSecondary(m_gmailNote);

    auto* newRule = new QHBoxLayout;
    newRule->addWidget(m_identifier, 1);
    newRule->addWidget(m_style);
    newRule->addWidget(m_save);
    auto* suggestionRow = new QHBoxLayout;
    suggestionRow->addWidget(m_suggestion);
    suggestionRow->addStretch(1);

    body()->addLayout(m_rows);
    body()->addLayout(newRule);
    body()->addLayout(suggestionRow);
    body()->addWidget(m_gmail);
    body()->addWidget(m_gmailNote);

    // Both depend on the typed text: Save needs an acceptable identifier, and the suggestion
    // disappears once the field already holds it.
    connect(m_identifier, &QLineEdit::textChanged, this, [this] {
        showValidity();
        showSuggestion();
    });
    connect(m_identifier, &QLineEdit::returnPressed, this, &StyleRules::save);
    connect(m_save, &QPushButton::clicked, this, &StyleRules::save);
    connect(m_suggestion, &QToolButton::clicked, this, [this] {
        // Setting the text runs textChanged, which hides the very button that was clicked. The
        // focus is set afterwards, so it ends in the field and not wherever Qt moves it from a
        // hidden button.
        m_identifier->setText(m_studio.lastApplication());
        m_identifier->setFocus();
    });
    // The check mark follows the settings through this binding; refresh sets nothing but the box's
    // label.
    Binding::check(m_gmail, m_studio, &Preferences::gmail);
    connect(&m_studio, &Studio::prefsChanged, this, &StyleRules::refresh);
    // The last application can change without any change of the settings, so it needs a connection
    // besides prefsChanged.
    connect(&m_studio, &Studio::lastApplicationChanged, this, &StyleRules::showSuggestion);
    resetDraft();
    refresh();
}

// Walks backwards round the focus chain, which is a ring, and skips the controls inside this card,
// so old and new rows cannot be picked. Coming back to the card itself means nothing else takes
// Tab, and the result is null.
QWidget* StyleRules::focusableBefore() const {
    for (QWidget* widget = previousInFocusChain(); widget && widget != this;
         widget = widget->previousInFocusChain())
        if (!isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus))
            return widget;
    return nullptr;
}

bool StyleRules::acceptable(const QString& identifier) {
    // none_of is true for an empty string, hence the separate test. Spaces are refused and not
    // trimmed: "code" passes, "code " and "my app" do not.
    return !identifier.isEmpty() && std::none_of(identifier.cbegin(), identifier.cend(),
                                                 [](QChar c) { return c.isSpace(); });
}

void StyleRules::resetDraft() {
    m_identifier->clear();
    m_style->showStyle(Style::standard);
    // Clearing a field that is already empty emits no textChanged, as in the constructor, so the
    // Save button's state is set here directly.
    showValidity();
}

void StyleRules::save() {
    const QString identifier = m_identifier->text();
    // Return in the field arrives here even while the Save button is disabled, so the text is
    // checked again.
    if (!acceptable(identifier))
        return;
    m_studio.change([&](Preferences& prefs) {
        prefs.rules.insert(identifier, m_style->currentStyle()); // replaces an existing rule
    });
    // The resulting textChanged disables Save and brings the suggestion up to date. The chosen
    // style stays for the next rule, unlike in resetDraft.
    m_identifier->clear();
}

void StyleRules::showValidity() {
    m_save->setEnabled(acceptable(m_identifier->text()));
}

void StyleRules::showSuggestion() {
    const QString app = m_studio.lastApplication();
    // With "code" as the last application and an empty field, the completer offers "code" and the
    // link is visible. Once the field reads "code" the link goes, but the completer keeps its
    // entry. An unacceptable identifier or this application's own empties the completer and hides
    // the link.
    const bool useful = acceptable(app) && !ownApplication(app);
    static_cast<QStringListModel*>(m_completer->model())
        ->setStringList(useful ? QStringList{app} : QStringList());
    m_suggestion->setText(m_studio.text("Last dictation: ", "Poslední diktování: ") + app);
    m_suggestion->setToolTip(m_studio.text("Use this application for the new rule",
                                           "Použít tuto aplikaci pro nové pravidlo"));
    m_suggestion->setAccessibleName(m_suggestion->text());
    m_suggestion->setVisible(useful && m_identifier->text() != app);
}

// Sets all texts again on every change of the settings, because the language may be what changed.
// The constructor also relies on it for the first texts and rows.
void StyleRules::refresh() {
    const Preferences& prefs = m_studio.prefs();
    setHeading(m_studio.text("Style by application", "Styl podle aplikace"));
    m_identifier->setPlaceholderText(
        m_studio.text("App bundle identifier", "Identifikátor aplikace"));
    m_identifier->setAccessibleName(m_identifier->placeholderText());
    m_style->retranslate();
    m_style->setAccessibleName(m_studio.text("Style for the application", "Styl pro aplikaci"));
    m_save->setText(m_studio.text("Save", "Uložit"));
    m_gmail->setText(
        m_studio.text("Use Email style in Gmail", "Gmail v prohlížeči používá styl Email"));
    m_gmailNote->setText(m_studio.text(
        "When enabled, Firefox, Chromium, Google Chrome and Microsoft Edge document URLs are "
        "checked locally via accessibility at the start of dictation.",
        "Při zapnutí se na začátku diktování místně ověří adresa dokumentu přes zpřístupnění "
        "ve Firefoxu, Chromiu, Google Chromu a Microsoft Edge."));
    showSuggestion();
    // A change elsewhere, such as the Gmail switch, leaves the rows alone, and with them the focus
    // or a text selection inside them.
    if (prefs.rules != m_shownRules || prefs.language != m_shownLanguage)
        showRules();
}

void StyleRules::showRules() {
    // These copies are what refresh compares with next time; without them every change of the
    // settings would rebuild the rows.
    m_shownRules = m_studio.prefs().rules;
    m_shownLanguage = m_studio.prefs().language;
    // takeAt hands over the layout item but not its widget, so the two are disposed of separately.
    // The row is hidden at once because deleteLater leaves it in place until control returns to
    // the event loop.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            row->hide();
            row->deleteLater(); // a row's own button may be the one being clicked
        }
        delete item;
    }
    for (const QString& identifier : sortedIdentifiers(m_shownRules)) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("ruleRow"));
        auto* name = new QLabel(identifier, row);
        name->setObjectName(QStringLiteral("ruleIdentifier"));
        // Identifiers are typed by the user; as plain text, one containing markup is shown
        // literally.
        name->setTextFormat(Qt::PlainText);
        name->setTextInteractionFlags(Qt::TextSelectableByMouse);
        name->setFont(PageStyle::font(this, PageStyle::TextStyle::callout));
        auto* style = new QLabel(m_studio.styleName(m_shownRules.value(identifier)), row);
        style->setObjectName(QStringLiteral("ruleStyle"));
        PageStyle::makeSecondary(style);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("removeRule"));
        remove->setAutoRaise(true);
        remove->setIcon(Symbols::icon(Symbol::minusCircle));
        remove->setAccessibleName(m_studio.text("Remove rule", "Odebrat pravidlo"));
        // All remove buttons share one name, so the description tells a screen reader which rule
        // this one removes.
        remove->setAccessibleDescription(identifier);
        remove->setToolTip(remove->accessibleName());
        remove->setFocusPolicy(Qt::StrongFocus);
        // The identifier is captured by value, since the loop's list is gone by the time of a
        // click. The removal can rebuild the rows while this click is still being handled.
        connect(remove, &QToolButton::clicked, this, [this, identifier] {
            m_studio.change([&](Preferences& prefs) { prefs.rules.remove(identifier); });
        });

        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(name);
        line->addStretch(1);
        line->addWidget(style);
        line->addWidget(remove);
        m_rows->addWidget(row);
        row->show(); // at once, not when the event loop next runs
    }
    // New rows join the window's focus chain at its end. Tab should reach them after whatever
    // comes before this card, and the new-rule row after them.
    QList<QWidget*> order;
    // Relies on m_rows holding nothing but row widgets, with one tool button in each.
    for (int i = 0; i < m_rows->count(); ++i)
        order << m_rows->itemAt(i)->widget()->findChild<QToolButton*>();
    order << m_identifier << m_style << m_save << m_suggestion << m_gmail;
    QWidget* previous = focusableBefore();
    // Links neighbours pair by pair: with rules A and B the chain runs from the control before the
    // card to remove A, remove B, then the identifier field. If nothing precedes the card, the
    // first control just starts the chain.
    for (QWidget* next : std::as_const(order)) {
        if (previous)
            setTabOrder(previous, next);
        previous = next;
    }
}
