/*
 * Decides whether a build's entries form a usable update channel, handing out the decoded key only
 * when both key and feed pass.
 */
#include "platform/linux/update/UpdateChannel.h"

#include <QRegularExpression>

std::optional<QByteArray> strictBase64(const QString& text) {
    // Whole groups of four, then at most one padded group: 32 bytes take ten full groups and one
    // of three characters plus "=", 44 characters in all.
    static const QRegularExpression form(
        QStringLiteral("^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

std::optional<QByteArray> channelKey(const ChannelEntries& entries, const QString& official) {
    const std::optional<QByteArray> key = strictBase64(entries.publicKey);
    if (!key || key->size() != 32)
        return std::nullopt;
    if (entries.feed != official)
        return std::nullopt;
    return key;
}
