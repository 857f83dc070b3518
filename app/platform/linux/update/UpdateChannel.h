#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The one address a release build takes its updates from.
inline constexpr char officialFeed[] = "https://updates.kestrune.com/parlino/updates/appcast.xml";

// What a build says about its update channel: the Base64 text of the channel's Ed25519 public
// key and the feed address. An empty value stands for a missing entry.
struct ChannelEntries {
    QString publicKey;
    QString feed;
};

// The raw 32-byte public key when the entries configure a channel: the key is standard Base64
// (padded, nothing else in it) of exactly 32 bytes, and the feed equals `official` character for
// character. Nothing otherwise, and nothing is said about why.
std::optional<QByteArray> channelKey(const ChannelEntries& entries, const QString& official);

// Standard Base64 with padding, rejecting anything else (white space, URL-safe letters, missing
// or misplaced padding) instead of skipping it.
std::optional<QByteArray> strictBase64(const QString& text);
