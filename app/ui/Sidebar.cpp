/*
 * Builds the sidebar rows from the page table and keeps the highlighted row and the studio's
 * current page in step. A user's choice and a call to select() take the same path: the list's
 * selection changes, choose() settles on one row, and the studio is told its page. Rows are
 * created without text; retranslate() fills in the titles and headings and sets the heading
 * colour, so it has to run after the rows exist and again when the language or colour scheme
 * changes.
 */
#include "ui/Sidebar.h"

#include "studio/Studio.h"
#include "ui/PageList.h"
#include "ui/widgets/Symbols.h"

#include <QApplication>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Only page rows carry pageRole and only headings carry groupRole, so a valid pageRole is how the
// methods below tell the two apart.
constexpr int pageRole = Qt::UserRole + 1;
constexpr int groupRole = Qt::UserRole + 2;

QListWidgetItem* header(QListWidget* list, PageEntry::Group group) {
    auto* item = new QListWidgetItem(list);
    // A heading: never selected, and the arrow keys pass over it.
    item->setFlags(Qt::NoItemFlags);
    item->setData(groupRole, int(group));
    QFont font = list->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.9);
    item->setFont(font);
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
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setStyleSheet(
        QStringLiteral("QListWidget#pages { background: transparent; border: none; outline: none; }"
                       "QListWidget#pages::item { padding: 5px 8px; border-radius: 6px; }"
                       "QListWidget#pages::item:selected { background: palette(highlight);"
                       " color: palette(highlighted-text); }"));

    // Starts empty, which equals no group, so the first entry gets a heading too. A heading is
    // added when the group differs from the previous entry's: four application pages and five
    // preferences pages give 11 rows, with headings at rows 0 and 5. Entries of one group must
    // therefore stay adjacent in the table.
    std::optional<PageEntry::Group> group;
    for (const PageEntry& entry : pageList()) {
        if (entry.group != group)
            header(m_list, entry.group);
        group = entry.group;
        auto* item =
            new QListWidgetItem(Symbols::icon(entry.symbol, QPalette::WindowText), {}, m_list);
        item->setData(pageRole, int(entry.page));
    }

    m_about->setObjectName(QStringLiteral("about"));
    m_about->setAutoRaise(true);
    m_about->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_about->setIcon(Symbols::icon(Symbol::info, QPalette::PlaceholderText));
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

    // Selection, not the current row: assistive technology selects a row through its action
    // without making it current, and the keyboard and mouse change both.
    connect(m_list, &QListWidget::itemSelectionChanged, this, &Sidebar::choose);
    connect(m_about, &QToolButton::clicked, this, &Sidebar::aboutRequested);
    retranslate();
    // Runs after the connection above, so this first selection already passes through choose(),
    // which hands the studio its own page back.
    select(m_studio.page());
}

void Sidebar::choose() {
    // A newly selected row wins over the one of the page shown: assistive technology clears
    // the selection and then adds its row.
    QListWidgetItem* chosen = nullptr;
    for (QListWidgetItem* item : m_list->selectedItems()) {
        if (!item->data(pageRole).isValid())
            continue;
        // With history shown and both history and models selected, models is chosen in either
        // order: it replaces history, or history fails this test when it comes second.
        if (!chosen || Page(item->data(pageRole).toInt()) != m_studio.page())
            chosen = item;
    }
    if (!chosen) {
        // Nothing chosen (a row toggled off): the page shown stays selected, once the change
        // that emptied the selection is over.
        QMetaObject::invokeMethod(
            this, [this] { select(m_studio.page()); }, Qt::QueuedConnection);
        return;
    }
    // Makes the chosen row current and drops other selected rows. This can signal another
    // selection change and enter choose() again, where the same row is chosen.
    if (m_list->currentItem() != chosen || m_list->selectedItems().size() > 1)
        m_list->setCurrentItem(chosen, QItemSelectionModel::ClearAndSelect);
    m_studio.setPage(Page(chosen->data(pageRole).toInt()));
}

void Sidebar::retranslate() {
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        const QVariant page = item->data(pageRole);
        if (page.isValid()) {
            item->setText(m_studio.title(Page(page.toInt())));
            continue;
        }
        // Headings are dimmed in the colour scheme now in force.
        item->setForeground(QApplication::palette(m_list).color(QPalette::PlaceholderText));
        if (PageEntry::Group(item->data(groupRole).toInt()) == PageEntry::Group::application)
            item->setText(QStringLiteral("Parlino"));
        else
            item->setText(m_studio.text("Preferences", "Předvolby"));
    }
    m_about->setAccessibleName(m_studio.text("About Parlino", "O aplikaci Parlino"));
}

// Leaves the list alone if the row is already current and selected, so no needless selection
// signal reaches choose(). A page without a row changes nothing.
void Sidebar::select(Page page) {
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        if (item->data(pageRole).isValid() && Page(item->data(pageRole).toInt()) == page) {
            if (m_list->currentItem() != item || !item->isSelected())
                m_list->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
}
