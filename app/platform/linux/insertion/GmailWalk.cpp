/*
 * Recognises Gmail by the addresses that documents in a browser's accessibility tree expose.
 * showsGmail() climbs from a focused element to its ancestors, while windowShowsGmail() searches
 * downwards from a window; both collect addresses with documentUrls() and judge them with
 * isGmailUrl(). Both searches have a limit, and reaching it counts as not Gmail.
 */
#include "platform/linux/insertion/GmailWalk.h"

#include "platform/linux/insertion/Accessibility.h"

#include <QUrl>

#include <algorithm>
#include <vector>

namespace Insertion {

bool isGmailBrowser(const QString& applicationId) {
    // Desktop ids of the distribution and Flatpak packages, and the WM_CLASS names used when no
    // desktop entry claims the window.
    static const QStringList browsers = {
        "firefox",
        "firefox-esr",
        "org.mozilla.firefox",
        "Firefox",
        "chromium",
        "chromium-browser",
        "org.chromium.Chromium",
        "Chromium",
        "google-chrome",
        "com.google.Chrome",
        "Google-chrome",
        "microsoft-edge",
        "com.microsoft.Edge",
        "Microsoft-edge",
    };
    // The match is exact and minds case, which is why both firefox and Firefox are listed.
    return browsers.contains(applicationId);
}

bool isGmailUrl(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    // Comparing the whole parsed host keeps out addresses that only contain the name, in a longer
    // host or in the query.
    return parsed.isValid() && parsed.scheme() == "https" && parsed.host() == gmailHost;
}

QStringList documentUrls(AtspiAccessible* element) {
    QStringList urls;
    const GRef<AtspiDocument> document(atspi_accessible_get_document_iface(element));
    if (!document)
        return urls;
    for (const char* name : {"DocURL", "URI"}) {
        GErrorSlot error;
        const GChars value(atspi_document_get_document_attribute_value(
            document.get(), const_cast<gchar*>(name), error.out()));
        if (!error && value && *value.get())
            urls << QString::fromUtf8(value.get());
    }
    return urls;
}

bool showsGmail(AtspiAccessible* focused) {
    if (!focused)
        return false;
    // The walk owns the node it holds, so the borrowed pointer gets a reference of its own first.
    Accessible start(static_cast<AtspiAccessible*>(g_object_ref(focused)));
    return walkForGmail(
        std::move(start), [](const Accessible& node) { return documentUrls(node.get()); },
        [](const Accessible& node) {
            GErrorSlot error;
            Accessible parent(atspi_accessible_get_parent(node.get(), error.out()));
            // An error ends the walk, just as having no parent does.
            return error ? nullptr : std::move(parent);
        });
}

bool windowShowsGmail(AtspiAccessible* window) {
    // A browser window's documents sit a few levels down, under its toolbars and tab panels.
    constexpr int searchLimit = 2000;
    std::vector<Accessible> pending;
    pending.push_back(share(window));
    for (int visited = 0; !pending.empty() && visited < searchLimit; ++visited) {
        Accessible element = std::move(pending.back());
        pending.pop_back();
        // A hidden element is dropped with everything below it, though it still counts towards the
        // limit.
        if (!hasState(element.get(), ATSPI_STATE_SHOWING))
            continue;
        const AtspiRole role = roleOf(element.get());
        if (role == ATSPI_ROLE_DOCUMENT_WEB || role == ATSPI_ROLE_DOCUMENT_FRAME) {
            const QStringList urls = documentUrls(element.get());
            if (std::any_of(urls.cbegin(), urls.cend(), isGmailUrl))
                return true;
            // The search does not go below a document, so a Gmail frame embedded in another page
            // is not found.
            continue;
        }
        // Elements that manage their descendants, such as big tables, can have a great many
        // children, which would use up the limit.
        if (hasState(element.get(), ATSPI_STATE_MANAGES_DESCENDANTS))
            continue;
        for (Accessible& child : childrenOf(element.get()))
            pending.push_back(std::move(child));
    }
    return false;
}

} // namespace Insertion
