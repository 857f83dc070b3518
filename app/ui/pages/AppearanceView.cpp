/*
 * Shows the colour scheme as a segmented control over the stored preference. The schemes table
 * ties it together: a row's index is also the segment's number, its value is what the preference
 * stores, and its titles come in two languages. A choice is written through Studio::change(), and
 * prefsChanged brings refresh() to set texts and selection from the preferences.
 */
#include "ui/pages/AppearanceView.h"

#include "studio/Studio.h"
#include "ui/widgets/PageStyle.h"
#include "ui/widgets/SectionBox.h"
#include "ui/widgets/SegmentedControl.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <array>

namespace {

struct Scheme {
    const char* value;
    const char* english;
    const char* czech;
};

constexpr std::array schemes{
    Scheme{"system", "System", "Systémový"},
    Scheme{"light", "Light", "Světlý"},
    Scheme{"dark", "Dark", "Tmavý"},
};

// Compares the stored text exactly, case included: "dark" gives 2, and a value outside the table
// gives -1, which refresh() passes on to setCurrent().
int schemeIndex(const QString& value) {
    for (int i = 0; i < int(schemes.size()); ++i) {
        if (value == QLatin1String(schemes[i].value))
            return i;
    }
    return -1;
}

} // namespace

// m_section has to stay declared before the label, the control and the note in the class, since it
// is their parent in this initialiser list.
AppearanceView::AppearanceView(Studio& studio, QWidget* parent)
    : QWidget(parent), m_studio(studio), m_section(new SectionBox(QString(), this)),
      m_label(new QLabel(m_section)), m_schemes(new SegmentedControl(m_section)),
      m_note(new QLabel(m_section)) {
    setObjectName(QStringLiteral("appearanceView"));
    m_section->setObjectName(QStringLiteral("colorSchemeSection"));
    m_note->setObjectName(QStringLiteral("appearanceNote"));
    m_note->setWordWrap(true);
    PageStyle::makeSecondary(m_note);
    for (int i = 0; i < int(schemes.size()); ++i)
        m_schemes->addSegment(i, QStringLiteral("scheme-") + QLatin1String(schemes[i].value));
    m_label->setBuddy(m_schemes->segment(0));
    connect(m_schemes, &SegmentedControl::chosen, this, [this](int index) {
        m_studio.change([index](Preferences& prefs) {
            prefs.appearance = QLatin1String(schemes[size_t(index)].value);
        });
    });

    auto* row = new QHBoxLayout;
    row->addWidget(m_label);
    row->addSpacing(12);
    row->addWidget(m_schemes);
    row->addStretch(1);
    m_section->body()->addLayout(row);
    m_section->body()->addWidget(m_note);

    QVBoxLayout* column = PageStyle::pageColumn(this);
    column->addWidget(m_section);
    column->addStretch(1);

    connect(&m_studio, &Studio::prefsChanged, this, &AppearanceView::refresh);
    refresh();
}

void AppearanceView::refresh() {
    m_section->setHeading(m_studio.text("Color scheme", "Barevné schéma"));
    m_label->setText(m_studio.text("Appearance", "Vzhled"));
    for (int i = 0; i < int(schemes.size()); ++i) {
        const QString title = m_studio.text(schemes[size_t(i)].english, schemes[size_t(i)].czech);
        m_schemes->setText(i, title);
        // A segment's own title says little to a screen reader, so the label goes in front, as in
        // "Appearance: Dark". That is why m_label gets its text before this loop.
        m_schemes->segment(i)->setAccessibleName(m_label->text() + QStringLiteral(": ") + title);
    }
    m_schemes->setCurrent(schemeIndex(m_studio.prefs().appearance));
    m_note->setText(
        m_studio.text("The overlay follows the system's reduced-motion and contrast preferences.",
                      "Překryvný panel respektuje systémové omezení pohybu a kontrastu."));
}
