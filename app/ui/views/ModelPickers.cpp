/*
 * Lets the user choose who transcribes, who edits and with which models. The two provider pickers
 * go through the controller, which may refuse; the other fields each write one preference through
 * Binding. refresh() runs after changes of preferences or phase, fills the model lists for the
 * chosen providers and hides the rows that do not apply. It fills them through showOptions(),
 * which blocks signals, so a redraw is not taken for a choice.
 */
#include "ui/views/ModelPickers.h"

#include "studio/Studio.h"
#include "ui/widgets/Binding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QSignalBlocker>

namespace {

// Puts the options in place when they differ from the shown ones, then shows `current`, or no
// selection when it is not among them. Never announces a choice.
void showOptions(QComboBox* picker, const QList<std::pair<QString, QString>>& options,
                 const QString& current) {
    const QSignalBlocker quiet(picker);
    // Labels are compared as well as values, so a switch of language rebuilds a list whose values
    // stayed the same. The count comes first and keeps the loop within both lists.
    bool same = picker->count() == options.size();
    for (int i = 0; same && i < options.size(); ++i)
        same = picker->itemData(i).toString() == options[i].second &&
               picker->itemText(i) == options[i].first;
    if (!same) {
        picker->clear();
        for (const auto& [label, value] : options)
            picker->addItem(label, value);
    }
    picker->setCurrentIndex(picker->findData(current));
}

// Pairs of visible name and stored value. With editingOnly, providers whose edits() is false are
// left out.
QList<std::pair<QString, QString>> providers(const Studio& studio, bool editingOnly) {
    QList<std::pair<QString, QString>> options;
    for (const AIProvider provider : AIProvider::allCases())
        if (!editingOnly || provider.edits())
            options.append({studio.providerName(provider), provider.rawValue()});
    return options;
}

// A model has no separate display name: its identifier is both label and value.
QList<std::pair<QString, QString>> models(const QStringList& identifiers) {
    QList<std::pair<QString, QString>> options;
    for (const QString& identifier : identifiers)
        options.append({identifier, identifier});
    return options;
}

} // namespace

ModelPickers::ModelPickers(Studio& studio, QWidget* parent)
    : QWidget(parent), m_studio(studio), m_form(new QFormLayout(this)) {
    setObjectName(QStringLiteral("modelPickers"));
    m_form->setContentsMargins(0, 0, 0, 0);
    m_form->setVerticalSpacing(12);
    m_form->setHorizontalSpacing(16);
    m_form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);

    // Each call appends a row to the form, so the order of the calls down to the text model is the
    // order on screen.
    m_speechProvider = addPicker(m_speechProviderLabel, "speechProvider");
    m_speechModel = addPicker(m_speechModelLabel, "speechModel");
    m_language = addPicker(m_languageLabel, "deepgramLanguage");
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    m_form->addRow(divider);
    m_enhancement = new QCheckBox(this);
    m_enhancement->setObjectName(QStringLiteral("enhancement"));
    m_form->addRow(m_enhancement);
    m_editingProvider = addPicker(m_editingProviderLabel, "editingProvider");
    m_textModel = addPicker(m_textModelLabel, "textModel");

    // The controller chooses a provider together with its first model and editing settings.
    connect(m_speechProvider, &QComboBox::currentIndexChanged, this, [this] {
        // A value that names no provider, as when nothing is selected, changes nothing in the
        // controller.
        if (const auto provider =
                AIProvider::fromRawValue(m_speechProvider->currentData().toString()))
            m_studio.selectSpeech(*provider);
        refresh(); // shows the stored choice again when the controller refused
    });
    // Works like the speech picker: the controller decides, and refresh() then shows what is
    // really stored.
    connect(m_editingProvider, &QComboBox::currentIndexChanged, this, [this] {
        if (const auto provider =
                AIProvider::fromRawValue(m_editingProvider->currentData().toString()))
            m_studio.selectEditor(*provider);
        refresh();
    });
    // The options of these follow the providers chosen; refresh() puts them in place.
    Binding::combo(
        m_speechModel, m_studio, [](const Preferences& prefs) { return prefs.speechModel; },
        [](Preferences& prefs, const QVariant& model) { prefs.speechModel = model.toString(); });
    Binding::combo(
        m_textModel, m_studio, [](const Preferences& prefs) { return prefs.textModel; },
        [](Preferences& prefs, const QVariant& model) { prefs.textModel = model.toString(); });
    // Reads through the same getter as refresh(), so both select the same item when no language is
    // stored.
    Binding::combo(
        m_language, m_studio,
        [](const Preferences& prefs) { return prefs.deepgramLanguageOrAuto(); },
        [](Preferences& prefs, const QVariant& language) {
            prefs.deepgramLanguage = language.toString();
        });
    Binding::check(
        m_enhancement, m_studio, [](const Preferences& prefs) { return prefs.enhancementOn(); },
        [](Preferences& prefs, bool on) { prefs.enhancement = on; });

    connect(&m_studio, &Studio::prefsChanged, this, &ModelPickers::refresh);
    connect(&m_studio, &Studio::phaseChanged, this, &ModelPickers::refresh);
    // Comes last because it uses every label and picker made above.
    refresh();
}

// Fills the caller's label pointer through the reference and returns the picker, so one call sets
// both members of a row.
QComboBox* ModelPickers::addPicker(QLabel*& label, const char* objectName) {
    label = new QLabel(this);
    auto* picker = new QComboBox(this);
    picker->setObjectName(QLatin1String(objectName));
    // A width of 22 characters whatever the options are, so the form keeps its shape when another
    // provider brings longer model names.
    picker->setMinimumContentsLength(22);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    label->setBuddy(picker);
    m_form->addRow(label, picker);
    return picker;
}

void ModelPickers::refresh() {
    const Preferences& prefs = m_studio.prefs();
    // Choices are locked while the controller is busy; the connection to phaseChanged unlocks them
    // again.
    setEnabled(m_studio.phase() == Phase::idle);

    // Gives the control the caption's text as its accessible name, so the two cannot differ after
    // a switch of language.
    const auto label = [](QLabel* caption, QWidget* control, const QString& name) {
        caption->setText(name);
        control->setAccessibleName(name);
    };
    label(m_speechProviderLabel, m_speechProvider,
          m_studio.text("Send audio to", "Poslat nahrávku do"));
    label(m_speechModelLabel, m_speechModel, m_studio.text("Speech model", "Model přepisu"));
    label(m_languageLabel, m_language, m_studio.text("Recording language", "Jazyk nahrávky"));
    m_enhancement->setText(m_studio.text("AI transcript editing", "AI korekce přepisu"));
    label(m_editingProviderLabel, m_editingProvider,
          m_studio.text("Send transcript to", "Poslat přepis do"));
    label(m_textModelLabel, m_textModel, m_studio.text("Editing model", "Model korekce"));

    const AIProvider speech = prefs.speechProviderOrDefault();
    showOptions(m_speechProvider, providers(m_studio, false), speech.rawValue());
    // The list belongs to the provider just shown. A stored model that is not in it leaves the
    // picker without a selection.
    showOptions(m_speechModel, models(speech.speechModels()), prefs.speechModel);
    // The compatible server's model names are typed on its card.
    m_form->setRowVisible(m_speechModel, speech != AIProvider::custom);

    // Only for a stored choice of Deepgram; the language names read the same in both languages.
    showOptions(m_language,
                {{m_studio.text("Detect", "Rozpoznat"), QStringLiteral("auto")},
                 {QStringLiteral("Čeština"), QStringLiteral("cs")},
                 {QStringLiteral("English"), QStringLiteral("en")}},
                prefs.deepgramLanguageOrAuto());
    // Tests the stored value and not the local speech, which may be a default: with nothing stored
    // the row stays hidden.
    m_form->setRowVisible(m_language, prefs.speechProvider == AIProvider::deepgram);

    const bool editing = prefs.enhancementOn();
    // The same fallback as in HistoryCard::canReprocess(). If they differed, Reprocess would look
    // for the credential of another provider than the one shown here.
    const AIProvider editor = prefs.editingProvider.value_or(AIProvider::openai);
    showOptions(m_editingProvider, providers(m_studio, true), editor.rawValue());
    showOptions(m_textModel, models(editor.textModels()), prefs.textModel);
    m_form->setRowVisible(m_editingProvider, editing);
    // Editing off hides both rows; on with the custom server shows only the provider; on with
    // another provider shows both.
    m_form->setRowVisible(m_textModel, editing && editor != AIProvider::custom);
}
