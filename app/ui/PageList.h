#pragma once

#include "studio/Page.h"
#include "ui/views/Documents.h"
#include "ui/widgets/Symbols.h"

#include <functional>
#include <span>

class QWidget;
class Studio;

// What a page is given when it is made.
struct PageContext {
    Studio& studio;
    std::function<void()> openGuide; // presents the setup guide
    Documents documents;             // the privacy policy and the user guide
};

// One page of the main window: where the sidebar lists it, its symbol, and how it is made. Its
// title is the controller's title(page), so the tray menu and the window name it alike.
struct PageEntry {
    enum class Group { application, preferences };

    Page page;
    Group group;
    Symbol symbol;
    // Null while the page has no content yet: the window shows its title only.
    QWidget* (*make)(const PageContext& context);
};

// Every page, in sidebar order. Adding a page means adding its entry here.
std::span<const PageEntry> pageList();
const PageEntry& pageEntry(Page page);
