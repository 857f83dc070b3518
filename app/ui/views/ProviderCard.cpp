/*
 * Lets the user enter, test and remove one provider's API key and shows whether a verified one is
 * held. The card keeps no key state of its own: clicks pass the typed text or the removal to the
 * controller, and the controller's signals lead back to refresh(), which rebuilds texts, symbol
 * and enabled state from its credentials, running checks, phase and preferences. The constructor
 * calls refresh() once so that the card is filled before the first signal.
 */
#include "ui/views/ProviderCard.h"

#include "studio/Studio.h"
#include "ui/widgets/PageStyle.h"
#include "ui/widgets/Symbols.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

ProviderCard::ProviderCard(Studio& studio, AIProvider provider, QWidget* parent)
    : SectionBox(provider.name(), parent), m_studio(studio), m_provider(provider),
      m_statusSymbol(new SymbolView(Symbol::key, 18, QPalette::WindowText, this)),
      m_status(new QLabel(this)), m_usage(new QLabel(this)), m_key(new QLineEdit(this)),
      m_test(new QPushButton(this)), m_remove(new QPushButton(this)),
      m_getKey(new QToolButton(this)), m_pricing(new QToolButton(this)) {
    // The provider's raw value ends the object name, so cards for different providers can be told
    // apart, while the child names are the same in each card.
    setObjectName(QStringLiteral("providerCard-") + provider.rawValue());
    m_status->setObjectName(QStringLiteral("keyStatus"));
    m_usage->setObjectName(QStringLiteral("providerUsage"));
    m_usage->setWordWrap(true);
    PageStyle::makeSecondary(m_usage);

    m_key->setObjectName(QStringLiteral("keyField"));
    m_key->setEchoMode(QLineEdit::Password);
    // No suggestions, no learning, no copying out of the field.
    m_key->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    m_key->setContextMenuPolicy(Qt::NoContextMenu);
    m_test->setObjectName(QStringLiteral("testKey"));
    m_test->setDefault(false);
    m_remove->setObjectName(QStringLiteral("removeKey"));
    PageStyle::makeDestructive(m_remove);
    m_getKey->setObjectName(QStringLiteral("getKey"));
    m_pricing->setObjectName(QStringLiteral("pricing"));
    for (QToolButton* link : {m_getKey, m_pricing}) {
        link->setAutoRaise(true);
        // A tool button takes focus by Tab alone by default; this adds focus by click.
        link->setFocusPolicy(Qt::StrongFocus);
        PageStyle::makeLink(link);
    }

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    statusRow->addWidget(m_statusSymbol);
    statusRow->addWidget(m_status, 1);
    auto* actions = new QHBoxLayout;
    actions->addWidget(m_test);
    actions->addWidget(m_remove);
    actions->addStretch(1);
    actions->addWidget(m_getKey);
    actions->addWidget(m_pricing);
    body()->addLayout(statusRow);
    body()->addWidget(m_usage);
    body()->addWidget(m_key);
    body()->addLayout(actions);

    connect(m_test, &QPushButton::clicked, this, &ProviderCard::test);
    // Return in the field takes the same path as the button, so both clear the field and start the
    // same check.
    connect(m_key, &QLineEdit::returnPressed, this, &ProviderCard::test);
    connect(m_remove, &QPushButton::clicked, this, &ProviderCard::remove);
    connect(m_getKey, &QToolButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl(m_provider.keyURL())); });
    connect(m_pricing, &QToolButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl(m_provider.pricingURL())); });
    // The braced list compiles only while the four signals share one member function type; a
    // signal with other parameters needs its own connect.
    for (auto signal : {&Studio::credentialsChanged, &Studio::checkingProvidersChanged,
                        &Studio::phaseChanged, &Studio::prefsChanged})
        connect(&m_studio, signal, this, &ProviderCard::refresh);
    refresh();
}

void ProviderCard::test() {
    // Trimming and the empty-key message belong to the controller; the field empties at once.
    const QString key = m_key->text();
    // The text was copied first, because clearing the field before reading it would hand over an
    // empty key.
    m_key->clear();
    m_studio.verify(key, m_provider, true);
}

void ProviderCard::remove() {
    // Also drops a key that was typed but not tested, so nothing is left in the field after
    // removal.
    m_key->clear();
    m_studio.removeKey(m_provider);
}

void ProviderCard::refresh() {
    // Disables the whole card, links included, in every phase but idle.
    setEnabled(m_studio.phase() == Phase::idle);
    const bool verified = m_studio.credentials().contains(m_provider);
    m_statusSymbol->setSymbol(verified ? Symbol::checkmarkCircle : Symbol::key);
    m_status->setText(verified ? m_studio.text("Key verified", "Klíč ověřen")
                               : m_studio.text("No verified key", "Bez ověřeného klíče"));
    // The provider's list of text models decides the wording: an empty list means that it is
    // described as transcribing only.
    m_usage->setText(
        !m_provider.textModels().isEmpty()
            ? m_studio.text("Speech transcription and AI editing", "Přepis řeči a AI korekce")
            : m_studio.text("Speech transcription", "Přepis řeči"));
    m_key->setPlaceholderText(m_studio.text("API key", "API klíč"));
    // Reads the placeholder back, so it has to follow the line that sets it in the current
    // language.
    m_key->setAccessibleName(m_provider.name() + QStringLiteral(" · ") + m_key->placeholderText());
    const QString checking = m_studio.text("Checking…", "Ověřuji…");
    const QString testKey = m_studio.text("Test key", "Otestovat klíč");
    // Measuring needs both labels set on the real button in turn, so it is done only when the
    // language differs from the one last measured. With hints of 90 and 80 pixels the minimum
    // becomes 90. Starting from 0 lets a language with shorter texts narrow the button again.
    if (m_language != m_studio.prefs().language) {
        // As wide as the wider of its two texts, so the row does not move while checking.
        m_language = m_studio.prefs().language;
        int widest = 0;
        for (const QString& label : {checking, testKey}) {
            m_test->setText(label);
            widest = qMax(widest, m_test->sizeHint().width());
        }
        m_test->setMinimumWidth(widest);
    }
    // Also replaces whichever label the measuring loop left behind. The set is looked up by
    // provider, so a check of another provider's key leaves this button's text alone.
    m_test->setText(m_studio.checkingProviders().contains(m_provider) ? checking : testKey);
    // The button texts are the same on each card; the description tells a screen reader which
    // provider is meant.
    m_test->setAccessibleDescription(m_provider.name());
    m_remove->setText(m_studio.text("Remove", "Odebrat"));
    m_remove->setAccessibleDescription(m_provider.name());
    m_getKey->setText(m_studio.text("Get key", "Získat klíč"));
    m_getKey->setToolTip(m_provider.keyURL());
    m_pricing->setText(m_studio.text("Pricing", "Ceník"));
    m_pricing->setToolTip(m_provider.pricingURL());
}
