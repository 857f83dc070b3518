#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <atspi/atspi.h>

// Recognising Gmail in a web browser, for the rule that edits mail in the e-mail style.
namespace Insertion {

// The focused element and at most 15 of its ancestors are examined.
inline constexpr int gmailWalkLimit = 16;
inline constexpr QLatin1StringView gmailHost("mail.google.com");

// Firefox, Chromium, Google Chrome or Microsoft Edge, by application id.
bool isGmailBrowser(const QString& applicationId);

// An https address on Gmail's host.
bool isGmailUrl(const QString& url);

// Walks from the element up its ancestors until one exposes a Gmail address.
template <class Node, class UrlsOf, class ParentOf>
bool walkForGmail(Node node, UrlsOf urlsOf, ParentOf parentOf) {
    for (int examined = 0; examined < gmailWalkLimit && node; ++examined) {
        for (const QString& url : urlsOf(node))
            if (isGmailUrl(url))
                return true;
        node = parentOf(node);
    }
    return false;
}

// The document addresses an element exposes: Gecko's "DocURL", then "URI" (Chromium, WebKit).
QStringList documentUrls(AtspiAccessible* element);

// The walk over the accessibility tree, from the focused element.
bool showsGmail(AtspiAccessible* focused);

// Whether a document showing in the top-level window is a Gmail page; for when a keyboard
// grab hides the focused element.
bool windowShowsGmail(AtspiAccessible* window);

} // namespace Insertion
