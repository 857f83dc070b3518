/*
 * Builds the page for local data and permissions, and runs the confirmation that stands in front
 * of erasing everything. The constructor creates and wires the widgets without texts; refresh()
 * then fills in the wording, once at the end of construction and again on each prefsChanged. The
 * history switch is bound straight to the preferences, while the erase button only opens a dialog.
 * Studio::erase() is reached solely from that dialog's destructive button.
 */
#include "ui/pages/PrivacyView.h"

#include "studio/Studio.h"
#include "ui/views/PermissionView.h"
#include "ui/widgets/Binding.h"
#include "ui/widgets/PageStyle.h"
#include "ui/widgets/SectionBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

PrivacyView::PrivacyView(Studio& studio, Documents documents, QWidget* parent)
    : QWidget(parent), m_studio(studio), m_documents(std::move(documents)),
      m_section(new SectionBox(QString(), this)), m_history(new QCheckBox(m_section)),
      m_explanation(new QLabel(m_section)), m_policy(new QPushButton(m_section)),
      m_erase(new QPushButton(m_section)) {
    setObjectName(QStringLiteral("privacyView"));
    m_section->setObjectName(QStringLiteral("localDataSection"));
    m_history->setObjectName(QStringLiteral("saveHistory"));
    m_explanation->setObjectName(QStringLiteral("historyExplanation"));
    m_explanation->setWordWrap(true);
    PageStyle::makeSecondary(m_explanation);
    m_policy->setObjectName(QStringLiteral("privacyPolicy"));
    m_erase->setObjectName(QStringLiteral("eraseAll"));
    PageStyle::makeDestructive(m_erase);
    Binding::check(m_history, m_studio, &Preferences::history);
    // The language is read at the moment of the click, so the policy opens in the language chosen
    // by then and not in the one in force when the page was built.
    connect(m_policy, &QPushButton::clicked, this,
            [this] { m_documents.open(QStringLiteral("Privacy"), m_studio.prefs().language); });
    connect(m_erase, &QPushButton::clicked, this, &PrivacyView::confirmErase);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_policy);
    buttons->addStretch(1);
    buttons->addWidget(m_erase);
    QVBoxLayout* body = m_section->body();
    body->addWidget(m_history);
    body->addWidget(m_explanation);
    body->addLayout(buttons);

    QVBoxLayout* column = PageStyle::pageColumn(this);
    column->addWidget(m_section);
    column->addWidget(new PermissionView(m_studio, this));
    column->addStretch(1);

    // Connected after all widgets exist, since refresh() writes to each of them.
    connect(&m_studio, &Studio::prefsChanged, this, &PrivacyView::refresh);
    refresh();
}

void PrivacyView::refresh() {
    m_section->setHeading(m_studio.text("Local data", "Místní data"));
    m_history->setText(m_studio.text("Save dictation history", "Ukládat historii diktování"));
    m_explanation->setText(m_studio.text(
        "Turning this off affects future dictations. Existing entries can be deleted in "
        "History. Temporary audio is removed after transcription or cancellation. Failed "
        "recordings can be retried or discarded until the app quits.",
        "Vypnutí platí pro další diktování. Předchozí záznamy můžete smazat v Historii. "
        "Dočasná nahrávka se odstraní po přepisu nebo zrušení. Po chybě přepisu lze nahrávku "
        "zopakovat nebo zahodit."));
    m_policy->setText(m_studio.text("Privacy policy", "Zásady soukromí"));
    m_erase->setText(
        m_studio.text("Erase all local data and key…", "Vymazat všechna místní data a klíč…"));
}

void PrivacyView::confirmErase() {
    // m_confirmation is a QPointer, which turns null by itself once the box is deleted. While a
    // box exists, a further click on the erase button therefore does nothing instead of stacking a
    // second question.
    if (m_confirmation)
        return;
    // Window-modal and answered later: the page stays responsive to the controller meanwhile.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Parlino"),
                                m_studio.text("Permanently erase history, vocabulary, "
                                              "preferences and API key?",
                                              "Trvale vymazat historii, slovník, nastavení a "
                                              "API klíč?"),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("eraseConfirmation"));
    // Deleting the box on close is what clears m_confirmation. If the box were merely hidden, the
    // check at the top would keep returning and the question could not be asked again.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* erase = box->addButton(m_studio.text("Erase everything", "Vymazat vše"),
                                        QMessageBox::DestructiveRole);
    erase->setObjectName(QStringLiteral("eraseEverything"));
    PageStyle::makeDestructive(erase);
    QPushButton* cancel =
        box->addButton(m_studio.text("Cancel", "Zrušit"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("eraseCancel"));
    // Return and Escape both lead to Cancel, so dismissing the box by reflex erases nothing.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The lambda compares button pointers, because buttonClicked reports whichever button was
    // pressed; Cancel falls through without any action. The wording was fixed when the box was
    // built, and refresh() does not update an open box.
    connect(box, &QMessageBox::buttonClicked, this, [this, erase](QAbstractButton* clicked) {
        if (clicked == erase)
            m_studio.erase();
    });
    // Stored before open(), which returns at once without waiting for an answer.
    m_confirmation = box;
    box->open();
}
