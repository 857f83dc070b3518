/*
 * Builds the setup dialog and moves it between its step pages, which are created once and then
 * only shown or hidden. Buttons change the step through setStep(), which ends in refresh().
 * Signals from Studio lead to refresh() as well, so the texts, the progress and the state of the
 * buttons come from m_step and Studio in one place. Leaving through later() or forward() writes
 * the onboarded preference before done() closes the dialog.
 */
#include "ui/guide/Guide.h"

#include "studio/Studio.h"
#include "ui/guide/GuideSteps.h"
#include "ui/views/KeyView.h"
#include "ui/views/LanguagePicker.h"
#include "ui/views/ModelPickers.h"
#include "ui/views/PermissionView.h"
#include "ui/widgets/BrandMark.h"
#include "ui/widgets/PageStyle.h"
#include "ui/widgets/ProminentButton.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The page has no parent here; adding it to the step column in the Guide constructor hands over
// its ownership. The closing stretch keeps both views at the top when the page is taller than they
// are.
QWidget* providersStep(Studio& studio) {
    auto* step = new QWidget;
    step->setObjectName(QStringLiteral("guideProviders"));
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(17);
    column->addWidget(new ModelPickers(studio, step));
    column->addWidget(new KeyView(studio, step));
    column->addStretch(1);
    return step;
}

} // namespace

Guide::Guide(Studio& studio, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_studio(studio),
      m_progress(new QProgressBar(this)), m_scroll(new QScrollArea(this)), m_stack(new QWidget),
      m_message(new QLabel), m_later(new QPushButton(this)), m_back(new QPushButton(this)),
      m_continue(new ProminentButton(this)) {
    // The window flags ask for a title bar without a close button. With the size fixed, a step
    // that needs more height than is left scrolls instead of growing the dialog.
    setObjectName(QStringLiteral("guide"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(548, 482);

    m_progress->setObjectName(QStringLiteral("guideProgress"));
    m_progress->setRange(0, steps);
    m_progress->setTextVisible(false);
    m_progress->setMaximumHeight(6);

    // The steps in one column of which only the current one is shown: unlike a stacked layout,
    // the column is as tall as that step, so a short step does not scroll.
    auto* stepColumn = new QVBoxLayout(m_stack);
    stepColumn->setContentsMargins(0, 0, 0, 0);
    // The position in this array is the step number. refresh() tests for step 1, the providers
    // page, by number, so a change of order here must be made there too. The loops call through
    // each entry, so all of them must be filled.
    m_steps = {new GuideIntroduction(m_studio), providersStep(m_studio),
               new PermissionView(m_studio), new GuideTestDictation(m_studio)};
    for (QWidget* step : m_steps)
        stepColumn->addWidget(step);
    m_message->setObjectName(QStringLiteral("guideMessage"));
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setFont(PageStyle::font(this, PageStyle::TextStyle::callout));
    PageStyle::makeSecondary(m_message);

    // The message sits below the steps inside the scroll area, so a long one scrolls with the page
    // and leaves the navigation in place. m_stack and m_message, created without a parent, get
    // theirs from this column.
    auto* content = new QWidget;
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(2, 2, 2, 2);
    contentColumn->setSpacing(17);
    contentColumn->addWidget(m_stack);
    contentColumn->addWidget(m_message);
    contentColumn->addStretch(1);
    m_scroll->setObjectName(QStringLiteral("guideContent"));
    m_scroll->setWidget(content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor its content fills its background, so the dialog's own shows
    // through.
    m_scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(21);
    column->addWidget(makeHeader());
    column->addWidget(m_progress);
    column->addWidget(m_scroll, 1);
    column->addWidget(makeNavigation());

    // These signals cover what refresh() reads from Studio: texts, phase, connection and message.
    for (auto signal : {&Studio::prefsChanged, &Studio::phaseChanged, &Studio::connectedChanged,
                        &Studio::messageChanged})
        connect(&m_studio, signal, this, &Guide::refresh);
    // This comes last because setStep() goes through m_steps, which must be filled by then. It
    // also sets the first texts.
    setStep(0);
}

QWidget* Guide::makeHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new BrandMark(48, header));
    auto* name = new QLabel(QStringLiteral("Parlino"), header);
    name->setFont(PageStyle::font(this, PageStyle::TextStyle::headline));
    row->addWidget(name);
    row->addStretch(1);
    // The header is outside the scroll area, so the language can be changed at any step.
    auto* language = new LanguagePicker(m_studio, header);
    language->setMinimumWidth(115);
    row->addWidget(language);
    return header;
}

QWidget* Guide::makeNavigation() {
    m_later->setObjectName(QStringLiteral("guideLater"));
    m_back->setObjectName(QStringLiteral("guideBack"));
    m_continue->setObjectName(QStringLiteral("guideContinue"));
    // Return presses Continue or Finish, wherever the focus is that does not take Return itself.
    m_continue->setDefault(true);
    // Push buttons in a QDialog are auto-default unless told otherwise: with the focus, one of
    // these would take over as the default button from Continue.
    for (QPushButton* button : {m_later, m_back})
        button->setAutoDefault(false);
    connect(m_later, &QPushButton::clicked, this, &Guide::later);
    connect(m_back, &QPushButton::clicked, this, [this] { setStep(m_step - 1); });
    connect(m_continue, &QPushButton::clicked, this, &Guide::forward);

    auto* navigation = new QWidget(this);
    auto* row = new QHBoxLayout(navigation);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_later);
    row->addStretch(1);
    row->addWidget(m_back);
    row->addWidget(m_continue);
    return navigation;
}

// An ignored close event leaves the window open, and the base handler, which would call reject(),
// is not run.
void Guide::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void Guide::keyPressEvent(QKeyEvent* event) {
    // Return in a key field tests the key; it must not also move the guide on.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // QLineEdit lets Return travel on to its parent after handling it, and QDialog would then
    // click the default button. Accepting the event ends it here. Other keys go on to the base
    // class, where Escape ends in the empty reject().
    if (enter && qobject_cast<QLineEdit*>(focusWidget())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Guide::setStep(int step) {
    // Out-of-range steps are held at the ends: Back at step 0 asks for -1 and stays at 0.
    m_step = std::clamp(step, 0, steps - 1);
    for (int i = 0; i < steps; ++i)
        m_steps[size_t(i)]->setVisible(i == m_step);
    // The scroll position is shared by the steps, so a new one would otherwise open where the last
    // was left.
    m_scroll->ensureVisible(0, 0);
    refresh();
}

// Unlike Continue, this button stays enabled while Studio is busy, hence the cancel before
// closing.
void Guide::later() {
    m_studio.cancel(); // a test recording in progress
    m_studio.change([](Preferences& prefs) { prefs.onboarded = true; });
    done(QDialog::Rejected);
}

void Guide::forward() {
    // The enabled state set by refresh() is the single gate for moving on; a call while it is
    // closed changes nothing.
    if (!m_continue->isEnabled())
        return;
    if (m_step < steps - 1) {
        setStep(m_step + 1);
        return;
    }
    m_studio.change([](Preferences& prefs) { prefs.onboarded = true; });
    done(QDialog::Accepted);
}

void Guide::refresh() {
    setWindowTitle(m_studio.text("Set up Parlino", "Nastavení aplikace Parlino"));
    // Steps count from 0 but are shown from 1: m_step 2 fills three of four parts and reads "Step
    // 3 of 4".
    m_progress->setValue(m_step + 1);
    m_progress->setAccessibleName(
        m_studio.text("Step %1 of %2", "Krok %1 z %2").arg(m_step + 1).arg(steps));

    const QString& message = m_studio.message();
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());

    m_later->setText(m_studio.text("Set up later", "Nastavit později"));
    m_back->setText(m_studio.text("Back", "Zpět"));
    m_back->setVisible(m_step > 0);
    const bool last = m_step == steps - 1;
    m_continue->setText(last ? m_studio.text("Finish", "Dokončit")
                             : m_studio.text("Continue", "Pokračovat"));
    // Moving on needs an idle Studio at each step, and a connection at step 1 alone. So a running
    // test dictation holds back Finish, while a connection lost at step 2 does not hold back
    // Continue.
    m_continue->setEnabled(m_studio.phase() == Phase::idle &&
                           (m_step != 1 || m_studio.connected()));
}
