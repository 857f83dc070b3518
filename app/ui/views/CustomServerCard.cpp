/*
 * Runs the card on which the user sets up their own server. The widgets hold only what is being
 * typed: address, model names and credentials live in the controller, and refresh() redraws the
 * card from there after each of five signals. In the other direction, the address and the model
 * names are stored when a field finishes editing, and test() stores them once more before it hands
 * the key to verify(). A redraw leaves the text of a focused address or model field alone, so a
 * signal arriving mid-word does not overwrite the typing.
 */
#include "ui/views/CustomServerCard.h"

#include "ProviderHTTP.h"
#include "studio/Studio.h"
#include "ui/widgets/PageStyle.h"
#include "ui/widgets/Symbols.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// The one provider this card stands for; credentials, catalogs and running checks are all looked
// up under it.
constexpr AIProvider server = AIProvider::custom;

// With NoInsert, pressing Enter on an unknown name leaves it in the field but does not add it to
// the list, so the list holds only what showModel() put there.
QComboBox* modelField(const char* objectName, QWidget* parent) {
    auto* field = new QComboBox(parent);
    field->setObjectName(QLatin1String(objectName));
    field->setEditable(true);
    field->setInsertPolicy(QComboBox::NoInsert);
    // A typed name is used as typed: completing "llama3.2" to "llama3.2:3b", or matching a
    // suggestion in another case, would store a model the user did not name. The server's
    // names stay in the drop-down.
    field->setCompleter(nullptr);
    // The width follows 22 characters and not the longest entry, so a long model name arriving
    // from the server does not widen the form.
    field->setMinimumContentsLength(22);
    field->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return field;
}

// The suggestions in place and the stored name shown, unless the user is typing in the field.
void showModel(QComboBox* field, const QStringList& suggestions, const QString& stored) {
    // Refilling the list changes the current index and text; blocked, the combo box does not
    // announce that as a choice.
    const QSignalBlocker quiet(field);
    QStringList shown;
    for (int i = 0; i < field->count(); ++i)
        shown << field->itemText(i);
    // An unchanged list is left as it is, because this runs on every refresh and a rebuild would
    // disturb a drop-down that is open.
    if (shown != suggestions) {
        // clear() empties the text as well, and the first entry added to an empty box becomes the
        // current one. With "my-model" typed and "a", "b" arriving, the field would read "a" if
        // the text were not put back.
        const QString typed = field->currentText();
        field->clear();
        field->addItems(suggestions);
        field->setCurrentText(typed);
    }
    // Without the focus the stored name wins; no stored name arrives as an empty string and
    // empties the field.
    if (!field->hasFocus())
        field->setCurrentText(stored);
}

// " llama3.2 " becomes "llama3.2", and a field of spaces becomes nullopt, so a blank field means
// no model and not a model with an empty name.
std::optional<QString> typed(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

} // namespace

// The widgets have the card as parent and are deleted with it. m_form starts without a parent and
// gets one when addLayout() puts it into the body.
CustomServerCard::CustomServerCard(Studio& studio, QWidget* parent)
    : SectionBox(server.name(studio.prefs().language), parent), m_studio(studio),
      m_statusSymbol(new SymbolView(Symbol::key, 18, QPalette::WindowText, this)),
      m_status(new QLabel(this)), m_usage(new QLabel(this)), m_form(new QFormLayout),
      m_addressLabel(new QLabel(this)), m_address(new QLineEdit(this)),
      m_keyLabel(new QLabel(this)), m_key(new QLineEdit(this)), m_note(new QLabel(this)),
      m_test(new QPushButton(this)), m_remove(new QPushButton(this)),
      m_speechLabel(new QLabel(this)), m_speechModel(modelField("customSpeechModel", this)),
      m_textLabel(new QLabel(this)), m_textModel(modelField("customTextModel", this)) {
    setObjectName(QStringLiteral("providerCard-") + server.rawValue());
    m_status->setObjectName(QStringLiteral("keyStatus"));
    m_usage->setObjectName(QStringLiteral("providerUsage"));
    m_usage->setWordWrap(true);
    PageStyle::makeSecondary(m_usage);
    m_note->setObjectName(QStringLiteral("unencryptedNote"));
    m_note->setWordWrap(true);
    PageStyle::makeWarning(m_note);

    m_address->setObjectName(QStringLiteral("serverAddress"));
    m_address->setPlaceholderText(QStringLiteral("http://127.0.0.1:8080/v1/"));
    // Hints steer on-screen keyboards and input methods but check nothing: the address reaches the
    // controller as it was typed.
    m_address->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    m_key->setObjectName(QStringLiteral("keyField"));
    m_key->setEchoMode(QLineEdit::Password);
    // Asks input methods not to predict from, capitalise or keep what is typed here.
    m_key->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    m_key->setContextMenuPolicy(Qt::NoContextMenu);
    m_test->setObjectName(QStringLiteral("testKey"));
    m_remove->setObjectName(QStringLiteral("removeKey"));
    PageStyle::makeDestructive(m_remove);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    statusRow->addWidget(m_statusSymbol);
    statusRow->addWidget(m_status, 1);
    m_form->setContentsMargins(0, 0, 0, 0);
    m_form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_form->addRow(m_addressLabel, m_address);
    m_form->addRow(m_keyLabel, m_key);
    m_form->addRow(m_speechLabel, m_speechModel);
    m_form->addRow(m_textLabel, m_textModel);
    // The buddies are needed beyond keyboard access: refresh() reaches each field through its
    // label's buddy() without a null check.
    m_addressLabel->setBuddy(m_address);
    m_keyLabel->setBuddy(m_key);
    m_speechLabel->setBuddy(m_speechModel);
    m_textLabel->setBuddy(m_textModel);
    auto* actions = new QHBoxLayout;
    actions->addWidget(m_test);
    actions->addWidget(m_remove);
    actions->addStretch(1);
    body()->addLayout(statusRow);
    body()->addWidget(m_usage);
    body()->addLayout(m_form);
    body()->addWidget(m_note);
    body()->addLayout(actions);

    // Tab follows the fields as they read, not the order they were made in.
    const QList<QWidget*> reading{m_address, m_key, m_speechModel, m_textModel, m_test, m_remove};
    // Each step links a widget to the one before it, so counting starts at 1: six widgets give
    // five links.
    for (qsizetype i = 1; i < reading.size(); ++i)
        QWidget::setTabOrder(reading[i - 1], reading[i]);

    // textChanged also fires when refresh() writes the stored address, while editingFinished comes
    // only from the user pressing Enter or leaving the field.
    connect(m_address, &QLineEdit::textChanged, this, &CustomServerCard::showNote);
    connect(m_address, &QLineEdit::editingFinished, this,
            [this] { m_studio.setCustomServer(m_address->text()); });
    connect(m_test, &QPushButton::clicked, this, &CustomServerCard::test);
    connect(m_key, &QLineEdit::returnPressed, this, &CustomServerCard::test);
    connect(m_remove, &QPushButton::clicked, this, &CustomServerCard::remove);
    for (QComboBox* field : {m_speechModel, m_textModel}) {
        // editingFinished covers a typed name and activated one picked from the list. If both
        // arrive for one edit, the second finds nothing changed in storeModels().
        connect(field->lineEdit(), &QLineEdit::editingFinished, this,
                &CustomServerCard::storeModels);
        connect(field, &QComboBox::activated, this, &CustomServerCard::storeModels);
    }
    // The braces deduce a single pointer type, so a signal added here must have the same signature
    // as the others or the loop does not compile.
    for (auto signal :
         {&Studio::credentialsChanged, &Studio::catalogsChanged, &Studio::checkingProvidersChanged,
          &Studio::phaseChanged, &Studio::prefsChanged})
        connect(&m_studio, signal, this, &CustomServerCard::refresh);
    refresh();
}

// Reached from the button and from Enter in the key field. The key is optional, so an empty one is
// passed on too.
void CustomServerCard::test() {
    // The address as typed is the one tested; the key field empties at once, as elsewhere.
    m_studio.setCustomServer(m_address->text());
    storeModels();
    // Copied before the field is cleared; the copy is what verify() gets.
    const QString key = m_key->text();
    m_key->clear();
    m_studio.verify(key, server, true);
}

// Also drops a key that was typed but not yet tested. The address and model fields are not touched
// here.
void CustomServerCard::remove() {
    m_key->clear();
    m_studio.removeKey(server);
}

void CustomServerCard::storeModels() {
    const std::optional<QString> speech = typed(m_speechModel->currentText());
    const std::optional<QString> text = typed(m_textModel->currentText());
    const Preferences& prefs = m_studio.prefs();
    // Leaving an untouched field ends here without a change of preferences. Both sides must match:
    // with "a" and "b" stored, typing "a" and "c" goes on and writes both names.
    if (m_studio.phase() != Phase::idle ||
        (prefs.customSpeechModel == speech && prefs.customTextModel == text))
        return;
    // The function refers to the locals above, so it is valid only during this call.
    m_studio.change([&](Preferences& changed) {
        changed.customSpeechModel = speech;
        changed.customTextModel = text;
    });
}

// Judges the text in the field and not the stored address, so an address not yet stored is
// covered. Trimming keeps a pasted space from affecting the result.
void CustomServerCard::showNote() {
    // Shown as the address is typed: the warning matters before anything is sent.
    const QString address = m_address->text().trimmed();
    m_note->setVisible(ProviderHTTP::unencrypted(address));
}

// Sets every text and state anew from the controller, so it can run any number of times and needs
// no knowledge of which signal caused it.
void CustomServerCard::refresh() {
    const Preferences& prefs = m_studio.prefs();
    // Disabling the card can take the focus from a field and so end its editing, which is why
    // storeModels() has to check the phase itself.
    setEnabled(m_studio.phase() == Phase::idle);
    setHeading(server.name(prefs.language));
    const bool verified = m_studio.credentials().contains(server);
    m_statusSymbol->setSymbol(verified ? Symbol::checkmarkCircle : Symbol::key);
    m_status->setText(verified ? m_studio.text("Server verified", "Server ověřen")
                               : m_studio.text("Not verified", "Neověřeno"));
    m_usage->setText(m_studio.text("Your own server with the OpenAI API, e.g. whisper.cpp, "
                                   "LocalAI, vLLM, Ollama or LM Studio.",
                                   "Vlastní server s rozhraním OpenAI, např. whisper.cpp, LocalAI, "
                                   "vLLM, Ollama nebo LM Studio."));
    m_addressLabel->setText(m_studio.text("Server address", "Adresa serveru"));
    m_keyLabel->setText(m_studio.text("API key", "API klíč"));
    m_key->setPlaceholderText(m_studio.text("Optional", "Nepovinný"));
    m_speechLabel->setText(m_studio.text("Speech model", "Model přepisu"));
    m_textLabel->setText(m_studio.text("Editing model", "Model korekce"));
    // Needs the heading and the label texts set above. The heading in front tells this card's "API
    // key" from the same field on another card.
    for (QLabel* label : {m_addressLabel, m_keyLabel, m_speechLabel, m_textLabel})
        label->buddy()->setAccessibleName(heading() + QStringLiteral(" · ") + label->text());
    // The typing part of a model field is what takes the focus; it reads as its field.
    for (QComboBox* field : {m_speechModel, m_textModel})
        field->lineEdit()->setAccessibleName(field->accessibleName());
    m_note->setText(m_studio.text(
        "Audio and text travel unencrypted to this address. Use it only on a network you trust.",
        "Nahrávka a text putují na tuto adresu nešifrovaně. Používejte ji jen v síti, které "
        "důvěřujete."));

    // While the user is in the field, the stored address waits until a refresh that finds the
    // focus elsewhere.
    if (!m_address->hasFocus())
        m_address->setText(prefs.customURL.value_or(QString()));
    // Called directly because setText() emits nothing when the text is unchanged, and is skipped
    // while the field has the focus.
    showNote();
    QStringList suggestions(m_studio.catalogs().value(server).cbegin(),
                            m_studio.catalogs().value(server).cend());
    // A fixed order lets showModel() compare lists: the same names in another order would count as
    // a change.
    suggestions.sort();
    showModel(m_speechModel, suggestions, prefs.customSpeechModel.value_or(QString()));
    showModel(m_textModel, suggestions, prefs.customTextModel.value_or(QString()));

    const QString checking = m_studio.text("Checking…", "Ověřuji…");
    const QString testLabel = m_studio.text("Test connection", "Otestovat spojení");
    // m_language starts empty, so the first refresh() measures too; later ones measure only after
    // a switch of language.
    if (m_language != prefs.language) {
        // As wide as the wider of its two texts, so the row does not move while checking.
        m_language = prefs.language;
        // If the two texts need 90 and 130 pixels, the button gets at least 130 for both.
        int widest = 0;
        for (const QString& label : {checking, testLabel}) {
            m_test->setText(label);
            widest = qMax(widest, m_test->sizeHint().width());
        }
        m_test->setMinimumWidth(widest);
    }
    // Must follow the measuring, which leaves its last text on the button.
    m_test->setText(m_studio.checkingProviders().contains(server) ? checking : testLabel);
    m_test->setAccessibleDescription(heading());
    m_remove->setText(m_studio.text("Remove key", "Odebrat klíč"));
    m_remove->setAccessibleDescription(heading());
}
