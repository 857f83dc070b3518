#include "ui/MainView.h"

#include "studio/Studio.h"
#include "ui/PageList.h"
#include "ui/Sidebar.h"
#include "ui/guide/Guide.h"
#include "ui/widgets/Appearance.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {
constexpr int columnWidth = 860;
}

MainView::MainView(Studio& studio, QWidget* parent)
    : MainView(studio, Documents::installed(), parent) {}

MainView::MainView(Studio& studio, Documents documents, QWidget* parent)
    : QWidget(parent), m_studio(studio), m_documents(std::move(documents)),
      m_sidebar(new Sidebar(studio, this)), m_title(new QLabel(this)), m_pages(new QWidget(this)),
      m_status(new QWidget(this)), m_warningRow(new QWidget(m_status)),
      m_warningText(new QLabel(m_warningRow)), m_messageRow(new QWidget(m_status)),
      m_statusText(new QLabel(m_messageRow)), m_dismiss(new QToolButton(m_messageRow)) {
    setObjectName(QStringLiteral("mainView"));
    setWindowTitle(QStringLiteral("Parlino"));
    setMinimumSize(790, 555);
    resize(960, 680);
    // Centred by us rather than by the window manager's rule, so the setup guide, centred over
    // the window, knows where the window is when both appear at once.
    if (const QScreen* display = screen())
        move(display->availableGeometry().center() - rect().center());

    m_title->setObjectName(QStringLiteral("pageTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2.0);
    titleFont.setBold(true);
    m_title->setFont(titleFont);

    // While stored data cannot be read, every change lives in memory only: a line of its own
    // says so, which no message replaces and the dismiss button leaves alone.
    m_warningText->setObjectName(QStringLiteral("storageWarning"));
    m_warningText->setWordWrap(true);
    m_warningText->setTextFormat(Qt::PlainText);
    m_warningText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* warningIcon = new QLabel(m_warningRow);
    warningIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    auto* warningRow = new QHBoxLayout(m_warningRow);
    warningRow->setContentsMargins(0, 0, 0, 0);
    warningRow->addWidget(warningIcon, 0, Qt::AlignTop);
    warningRow->addWidget(m_warningText, 1);

    // Status line: the message, selectable, and a button that clears it.
    m_statusText->setObjectName(QStringLiteral("statusText"));
    m_statusText->setWordWrap(true);
    m_statusText->setTextFormat(Qt::PlainText);
    m_statusText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_dismiss->setObjectName(QStringLiteral("dismissMessage"));
    m_dismiss->setAutoRaise(true);
    m_dismiss->setIcon(QIcon(QStringLiteral(":/icons/xmark.svg")));
    auto* info = new QLabel(m_messageRow);
    info->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    auto* statusRow = new QHBoxLayout(m_messageRow);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->addWidget(info, 0, Qt::AlignTop);
    statusRow->addWidget(m_statusText, 1);
    statusRow->addWidget(m_dismiss, 0, Qt::AlignTop);
    connect(m_dismiss, &QToolButton::clicked, this, [this] { m_studio.setMessage(QString()); });

    auto* statusColumn = new QVBoxLayout(m_status);
    statusColumn->setContentsMargins(0, 0, 0, 0);
    statusColumn->addWidget(m_warningRow);
    statusColumn->addWidget(m_messageRow);

    // The page column: at most 860 wide, centred in a scrolling area.
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("pageColumn"));
    column->setMaximumWidth(columnWidth);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(32, 32, 32, 32);
    stack->setSpacing(24);
    stack->addWidget(m_title);
    stack->addWidget(m_pages);
    stack->addWidget(m_status);
    stack->addStretch(1);

    auto* canvas = new QWidget;
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addStretch(0);
    centring->addWidget(column, 1);
    centring->addStretch(0);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("detail"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(canvas);

    auto* split = new QHBoxLayout(this);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    split->addWidget(m_sidebar);
    split->addWidget(scroll, 1);
    m_sidebar->setFixedWidth(188);

    connect(m_sidebar, &Sidebar::aboutRequested, this, &MainView::aboutRequested);
    connect(this, &MainView::guideRequested, this, &MainView::showGuide);
    connect(&m_studio, &Studio::pageChanged, this, &MainView::showPage);
    connect(&m_studio, &Studio::messageChanged, this, &MainView::showMessage);
    connect(&m_studio, &Studio::storageLockedChanged, this, &MainView::showStorageWarning);
    connect(&m_studio, &Studio::prefsChanged, this, &MainView::retranslate);

    // Every page made so far sits in one column; only the page shown is visible, so the column
    // is as tall as that page and no taller.
    m_pageStack = new QVBoxLayout(m_pages);
    m_pageStack->setContentsMargins(0, 0, 0, 0);
    retranslate();
    showPage();
    showMessage();
}

QWidget* MainView::pageWidget(Page page) {
    if (const auto found = m_pageWidgets.constFind(page); found != m_pageWidgets.constEnd())
        return *found;
    const PageEntry& entry = pageEntry(page);
    QWidget* widget = nullptr;
    if (entry.make) {
        widget = entry.make(PageContext{m_studio, [this] { emit guideRequested(); }, m_documents});
        widget->hide();
        m_pageStack->addWidget(widget);
    }
    m_pageWidgets.insert(page, widget);
    return widget;
}

Guide* MainView::guide() const {
    return m_guide;
}

void MainView::showGuide() {
    if (m_guide) {
        m_guide->raise();
        m_guide->activateWindow();
        return;
    }
    m_guide = new Guide(m_studio, this);
    connect(m_guide, &QDialog::finished, m_guide, &QObject::deleteLater);
    // Placed by us, so window managers that place dialogs by their own rule keep it centred
    // over the window.
    m_guide->move(frameGeometry().center() - m_guide->rect().center());
    m_guide->open();
}

void MainView::retranslate() {
    const Preferences& prefs = m_studio.prefs();
    if (prefs.appearance != m_appearance) {
        m_appearance = prefs.appearance;
        Appearance::apply(m_appearance);
    }
    setLocale(QLocale(prefs.language == QLatin1String("cs") ? QLocale::Czech : QLocale::English));
    m_sidebar->retranslate();
    m_title->setText(m_studio.title(m_studio.page()));
    m_dismiss->setAccessibleName(m_studio.text("Dismiss", "Zavřít"));
    m_dismiss->setToolTip(m_dismiss->accessibleName());
    showStorageWarning();
}

void MainView::showPage() {
    const Page page = m_studio.page();
    m_sidebar->select(page);
    m_title->setText(m_studio.title(page));
    QWidget* current = pageWidget(page);
    for (QWidget* widget : std::as_const(m_pageWidgets))
        if (widget && widget != current)
            widget->hide();
    if (current)
        current->show();
}

void MainView::showMessage() {
    const QString& message = m_studio.message();
    m_statusText->setText(message);
    m_messageRow->setVisible(!message.isEmpty());
    m_status->setVisible(!message.isEmpty() || m_studio.storageLocked());
}

void MainView::showStorageWarning() {
    m_warningText->setText(m_studio.storageWarning());
    m_warningRow->setVisible(m_studio.storageLocked());
    m_status->setVisible(!m_studio.message().isEmpty() || m_studio.storageLocked());
}

void MainView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_studio.prefs().onboarded || m_guidePending)
        return;
    // The sheet belongs over the window where the window manager put it: a dialog mapped before
    // its parent is on screen lands beside it, or under it.
    m_guidePending = true;
    windowHandle()->installEventFilter(this);
}

bool MainView::eventFilter(QObject* watched, QEvent* event) {
    if (m_guidePending && watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed()) {
        m_guidePending = false;
        windowHandle()->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && !m_studio.prefs().onboarded)
                emit guideRequested();
        });
    }
    return QWidget::eventFilter(watched, event);
}
