#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// One downloadable file of a release, with what it must be: its size and the Ed25519
// signature of its bytes.
struct Enclosure {
    QUrl url;
    qint64 length = 0;
    QByteArray signature; // 64 bytes
    QString type;         // MIME type, may be empty
};

// One release in the feed.
struct AppcastItem {
    QString title;
    QString version;      // compared with the running version
    QString shortVersion; // shown to people; may be empty
    QUrl releaseNotes;
    QString description;
    QUrl link;             // the release's web page
    QString minimumSystem; // may be empty
    QList<Enclosure> enclosures;

    QString shownVersion() const { return shortVersion.isEmpty() ? version : shortVersion; }
    // Where a person reads about the release: its page, else its notes.
    QUrl page() const { return link.isValid() ? link : releaseNotes; }
};

// The items of an RSS appcast with the Sparkle names (sparkle:version, sparkle:edSignature, …),
// the version given on the item or on its enclosure. Nothing when the document is not such a
// feed, or an item lacks a version or has an enclosure without an address, a positive length
// or a 64-byte Base64 signature.
std::optional<QList<AppcastItem>> parseAppcast(const QByteArray& document);

// Orders versions part by part ("1.10" after "1.9"; "2.0" equals "2"): numbers by value, other
// parts by text. Negative, zero or positive like strcmp.
int compareVersions(const QString& left, const QString& right);

// The newest item newer than `current` whose minimum system `system` meets; nothing when the
// running version is the newest.
std::optional<AppcastItem> newestUpdate(const QList<AppcastItem>& items, const QString& current,
                                        const QString& system);
