/*
 * Keeps the constant table that ties a page to its sidebar group, its symbol and the function that
 * builds it. The sidebar walks the whole table through pageList(), in table order, while
 * pageEntry() finds a single row by its page. A builder runs only when its pointer is called with
 * a PageContext, so listing the pages creates no widgets.
 */
#include "ui/PageList.h"

#include "ui/pages/AppearanceView.h"
#include "ui/pages/Dashboard.h"
#include "ui/pages/DictationView.h"
#include "ui/pages/HistoryView.h"
#include "ui/pages/ModelsView.h"
#include "ui/pages/PrivacyView.h"
#include "ui/pages/SettingsView.h"
#include "ui/pages/ShortcutsView.h"
#include "ui/pages/VocabularyView.h"

#include <QObject>

#include <algorithm>
#include <array>

namespace {

using Group = PageEntry::Group;

// For views that need only the studio. The widget has no parent, as with the other builders, so
// the caller must take ownership.
template <typename View> QWidget* make(const PageContext& context) {
    return new View(context.studio);
}

QWidget* makeDashboard(const PageContext& context) {
    auto* page = new Dashboard(context.studio);
    // With the page as context object, the connection ends when the page is destroyed.
    QObject::connect(page, &Dashboard::guideRequested, page, context.openGuide);
    return page;
}

QWidget* makePrivacy(const PageContext& context) {
    return new PrivacyView(context.studio, context.documents);
}

QWidget* makeSettings(const PageContext& context) {
    return new SettingsView(context.studio, context.documents, context.openGuide);
}

constexpr std::array entries{
    PageEntry{Page::dashboard, Group::application, Symbol::grid, &makeDashboard},
    PageEntry{Page::dictation, Group::application, Symbol::waveform, &make<DictationView>},
    PageEntry{Page::history, Group::application, Symbol::clock, &make<HistoryView>},
    PageEntry{Page::vocabulary, Group::application, Symbol::book, &make<VocabularyView>},
    PageEntry{Page::models, Group::preferences, Symbol::cpu, &make<ModelsView>},
    PageEntry{Page::shortcuts, Group::preferences, Symbol::keyboard, &make<ShortcutsView>},
    PageEntry{Page::appearance, Group::preferences, Symbol::halfCircle, &make<AppearanceView>},
    PageEntry{Page::privacy, Group::preferences, Symbol::hand, &makePrivacy},
    PageEntry{Page::settings, Group::preferences, Symbol::gear, &makeSettings},
};
// Compares counts: a tenth Page name without a tenth entry stops the build.
static_assert(entries.size() == RawValues<Page>::names.size(), "every page has one entry");

} // namespace

std::span<const PageEntry> pageList() {
    return entries;
}

// There is no not-found branch, so the page must have an entry. The reference points into the
// constant table and stays valid.
const PageEntry& pageEntry(Page page) {
    return *std::find_if(entries.begin(), entries.end(),
                         [page](const PageEntry& entry) { return entry.page == page; });
}
