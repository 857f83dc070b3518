/*
 * Provides the opening page and the test page of the setup guide. Each constructor lays out empty
 * labels, connects Studio's signals to refresh() and calls it once. refresh() then writes the
 * texts again from Studio, so the pages keep no copy of the language, shortcut or transcript
 * beyond what their labels show.
 */
#include "ui/guide/GuideSteps.h"

#include "studio/Studio.h"
#include "ui/views/RecordButton.h"
#include "ui/widgets/PageStyle.h"
#include "ui/widgets/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using PageStyle::TextStyle;

namespace {

// Plain text makes markup characters, such as a "<" in a transcript, appear as typed instead of
// being read as rich text. The object name identifies the label from outside, for instance to
// findChild() or a style sheet.
QLabel* wrapped(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A fact with its symbol in front.
QLabel* fact(QVBoxLayout* column, Symbol symbol, QWidget* parent, const char* name) {
    // The label takes the width the symbol leaves, and the symbol stays level with the first line
    // when the text wraps. The column takes over the row, while both widgets belong to the given
    // parent. The label comes back empty for refresh() to fill.
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(new SymbolView(symbol, 20, QPalette::Highlight, parent), 0, Qt::AlignTop);
    QLabel* label = wrapped(parent, name);
    row->addWidget(label, 1);
    column->addLayout(row);
    return label;
}

// Scales the body font, so headings keep their proportion to it: a body of 10 points with factor
// 1.6 gives 16. The body font must have its size in points, because pointSizeF() returns -1 for
// one set in pixels.
QFont larger(const QWidget* widget, qreal factor, bool bold) {
    QFont font = PageStyle::font(widget, TextStyle::body);
    font.setPointSizeF(font.pointSizeF() * factor);
    if (bold)
        font.setWeight(QFont::Bold);
    return font;
}

} // namespace

GuideIntroduction::GuideIntroduction(Studio& studio, QWidget* parent)
    : QWidget(parent), m_studio(studio), m_title(wrapped(this, "guideTitle")),
      m_summary(wrapped(this, "guideSummary")) {
    setObjectName(QStringLiteral("guideIntroduction"));
    m_title->setFont(larger(this, 2.0, true));
    m_summary->setFont(larger(this, 1.15, false));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(17);
    column->addWidget(m_title);
    column->addWidget(m_summary);
    // The order of these calls is the order on the page. The four labels are made here and not in
    // the initializer list because fact() needs the column.
    m_languages = fact(column, Symbol::globe, this, "guideLanguages");
    m_cost = fact(column, Symbol::creditCard, this, "guideCost");
    m_audio = fact(column, Symbol::lock, this, "guideAudio");
    m_shortcut = fact(column, Symbol::keyboard, this, "guideShortcut");
    column->addStretch(1);
    connect(&m_studio, &Studio::prefsChanged, this, &GuideIntroduction::refresh);
    // refresh() writes to each label, so it can run only after the last of them exists.
    refresh();
}

// Runs again on each change of preferences, so a new shortcut name appears while the page is open.
void GuideIntroduction::refresh() {
    m_title->setText(m_studio.text("From voice to text", "Od hlasu k textu"));
    m_summary->setText(m_studio.text(
        "Click in a text field, hold your shortcut and speak. Release it to insert the edited "
        "transcript in that field.",
        "Klikněte do textu, podržte zkratku a mluvte. Po uvolnění se upravený přepis vloží do "
        "stejného pole."));
    m_languages->setText(m_studio.text("Czech and English are detected automatically.",
                                       "Čeština a angličtina se rozpoznají automaticky."));
    m_cost->setText(
        m_studio.text("The app is free. Your provider bills API usage to your account.",
                      "Aplikace je zdarma. Poskytovatel účtuje využití API podle vašeho účtu."));
    m_audio->setText(m_studio.text("Audio travels directly from your computer to your chosen "
                                   "provider. Kestrune does not receive it.",
                                   "Zvuk putuje z počítače přímo ke zvolenému poskytovateli. "
                                   "Kestrune jej neobdrží."));
    // The default may have been taken by the desktop: name the shortcut really in use.
    m_shortcut->setText(
        m_studio.text("Your shortcut: %1", "Vaše zkratka: %1").arg(m_studio.prefs().shortcutName));
}

GuideTestDictation::GuideTestDictation(Studio& studio, QWidget* parent)
    : QWidget(parent), m_studio(studio), m_title(wrapped(this, "guideTestTitle")),
      m_explanation(wrapped(this, "guideTestExplanation")), m_result(wrapped(this, "guideResult")) {
    setObjectName(QStringLiteral("guideTest"));
    m_title->setFont(larger(this, 1.6, true));
    // A label's text cannot be selected by default; these flags let the transcript be selected and
    // copied.
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_result->setFont(larger(this, 1.1, false));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(17);
    column->addWidget(m_title);
    column->addWidget(m_explanation);
    // The button has no link to this page. What it records comes back through Studio, whose
    // signals below trigger refresh().
    column->addWidget(new RecordButton(m_studio, true, this));
    column->addWidget(m_result);
    column->addStretch(1);
    // Text and completion are announced by separate signals. As refresh() reads both afresh each
    // time, the order in which they arrive does not matter for the final state.
    for (auto signal :
         {&Studio::prefsChanged, &Studio::testCompletedChanged, &Studio::lastTextChanged})
        connect(&m_studio, signal, this, &GuideTestDictation::refresh);
    refresh();
}

void GuideTestDictation::refresh() {
    m_title->setText(m_studio.text("Try dictation", "Vyzkoušejte diktování"));
    m_explanation->setText(m_studio.text(
        "Record a short sentence. The transcript will appear here. This test uses your API "
        "credit.",
        "Nahrajte krátkou větu. Přepis se zobrazí zde. Tento test využije váš API kredit."));
    // The text is set even while the label is hidden; whether it shows depends on testCompleted()
    // alone. So a text Studio already holds stays out of sight until a test completes.
    m_result->setText(m_studio.lastText());
    // A label's accessible name is its text, the only way its text reaches assistive
    // technology: what it is goes in the description.
    m_result->setAccessibleDescription(m_studio.text("Transcript", "Přepis"));
    m_result->setVisible(m_studio.testCompleted());
}
