#include "Sidebar.h"

#include "Localized.h"
#include "Studio.h"

#include <QCoreApplication>
#include <QIcon>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int pageRole = Qt::UserRole + 1;

const char* iconName(Page page) {
    switch (page) {
    case Page::dashboard:
        return "view-grid";
    case Page::dictation:
        return "audio-input-microphone";
    case Page::history:
        return "document-open-recent";
    case Page::vocabulary:
        return "accessories-dictionary";
    case Page::models:
        return "cpu";
    case Page::shortcuts:
        return "preferences-desktop-keyboard";
    case Page::appearance:
        return "preferences-desktop-theme";
    case Page::privacy:
        return "security-high";
    case Page::settings:
        return "preferences-system";
    }
    return "";
}

QListWidgetItem* header(QListWidget* list) {
    auto* item = new QListWidgetItem(list);
    item->setFlags(Qt::ItemIsEnabled);
    QFont font = list->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.9);
    item->setFont(font);
    item->setForeground(list->palette().color(QPalette::PlaceholderText));
    item->setSizeHint(QSize(0, list->fontMetrics().height() + 18));
    return item;
}

} // namespace

Sidebar::Sidebar(Studio& studio, QWidget* parent)
    : QWidget(parent), m_studio(studio), m_list(new QListWidget(this)),
      m_about(new QToolButton(this)) {
    setObjectName(QStringLiteral("sidebar"));
    setMinimumWidth(172);
    setMaximumWidth(230);
    m_list->setObjectName(QStringLiteral("pages"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize(QSize(18, 18));
    m_list->setSpacing(1);
    m_list->setStyleSheet(
        QStringLiteral("QListWidget#pages { background: transparent; border: none; outline: none; }"
                       "QListWidget#pages::item { padding: 5px 8px; border-radius: 6px; }"
                       "QListWidget#pages::item:selected { background: palette(highlight);"
                       " color: palette(highlighted-text); }"));

    header(m_list); // "Parlino"
    for (Page page : {Page::dashboard, Page::dictation, Page::history, Page::vocabulary}) {
        auto* item =
            new QListWidgetItem(QIcon::fromTheme(QLatin1String(iconName(page))), {}, m_list);
        item->setData(pageRole, int(page));
    }
    header(m_list); // "Preferences"
    for (Page page :
         {Page::models, Page::shortcuts, Page::appearance, Page::privacy, Page::settings}) {
        auto* item =
            new QListWidgetItem(QIcon::fromTheme(QLatin1String(iconName(page))), {}, m_list);
        item->setData(pageRole, int(page));
    }

    m_about->setObjectName(QStringLiteral("about"));
    m_about->setAutoRaise(true);
    m_about->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_about->setIcon(QIcon::fromTheme(QStringLiteral("help-about")));
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral("dev");
    m_about->setText(QStringLiteral("Parlino  ·  ") + version);
    QFont small = m_about->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_about->setFont(small);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 12, 8, 8);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_about, 0, Qt::AlignHCenter);

    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (!item || !item->data(pageRole).isValid())
            return;
        m_studio.setPage(Page(item->data(pageRole).toInt()));
    });
    connect(m_about, &QToolButton::clicked, this, &Sidebar::aboutRequested);
    retranslate();
    select(m_studio.page());
}

void Sidebar::retranslate() {
    const QString& language = m_studio.prefs().language;
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        const QVariant page = item->data(pageRole);
        if (page.isValid())
            item->setText(m_studio.title(Page(page.toInt())));
        else
            item->setText(row == 0 ? QStringLiteral("Parlino")
                                   : localized(language, "Preferences", "Předvolby"));
    }
    m_about->setAccessibleName(localized(language, "About Parlino", "O aplikaci Parlino"));
}

void Sidebar::select(Page page) {
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        if (item->data(pageRole).isValid() && Page(item->data(pageRole).toInt()) == page) {
            if (m_list->currentItem() != item)
                m_list->setCurrentItem(item);
            return;
        }
    }
}
