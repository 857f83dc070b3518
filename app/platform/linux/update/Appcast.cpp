/*
 * Reads an update feed into a list of releases and picks the one to offer. parseAppcast() walks
 * the XML in a single forward pass, handing each item to readItem() and each enclosure to
 * readEnclosure(), which share the one reader; every helper must leave it at the end of its own
 * element for the caller's loop to go on. One bad item rejects the whole feed. newestUpdate() then
 * works on the parsed list alone, ordering versions with compareVersions().
 */
#include "platform/linux/update/Appcast.h"

#include "platform/linux/update/UpdateChannel.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

const QString sparkle = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

bool isSparkle(const QXmlStreamReader& xml, QLatin1StringView name) {
    return xml.namespaceUri() == sparkle && xml.name() == name;
}

bool isPlain(const QXmlStreamReader& xml, QLatin1StringView name) {
    return xml.namespaceUri().isEmpty() && xml.name() == name;
}

// Fills gaps in `item` from the enclosure's attributes, and only while they are empty. A version
// element read earlier is therefore kept, and one read later overwrites the attribute, so the
// item's own element wins in either order.
std::optional<Enclosure> readEnclosure(QXmlStreamReader& xml, AppcastItem& item) {
    const QXmlStreamAttributes attributes = xml.attributes();
    Enclosure enclosure;
    enclosure.url = QUrl(attributes.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    bool number = false;
    enclosure.length = attributes.value(QStringLiteral("length")).toLongLong(&number);
    enclosure.type = attributes.value(QStringLiteral("type")).toString();
    const auto signature =
        strictBase64(attributes.value(sparkle, QStringLiteral("edSignature")).toString());
    // `number` is false for a missing or malformed length. The signature's size is checked after
    // decoding, so 64 counts bytes, not Base64 characters.
    if (!enclosure.url.isValid() || enclosure.url.isRelative() || !number ||
        enclosure.length <= 0 || !signature || signature->size() != 64)
        return std::nullopt;
    enclosure.signature = *signature;
    if (item.version.isEmpty())
        item.version = attributes.value(sparkle, QStringLiteral("version")).toString();
    if (item.shortVersion.isEmpty())
        item.shortVersion =
            attributes.value(sparkle, QStringLiteral("shortVersionString")).toString();
    // Moves past the enclosure's end tag; otherwise the loop in readItem() would take that tag for
    // the end of the item.
    xml.skipCurrentElement();
    return enclosure;
}

std::optional<AppcastItem> readItem(QXmlStreamReader& xml) {
    AppcastItem item;
    // Broken XML also ends this loop, and the item may still look complete. The hasError() check
    // at the end of parseAppcast() is what rejects it.
    while (xml.readNextStartElement()) {
        if (isPlain(xml, QLatin1StringView("enclosure"))) {
            const std::optional<Enclosure> enclosure = readEnclosure(xml, item);
            if (!enclosure)
                return std::nullopt;
            item.enclosures.append(*enclosure);
        } else if (isPlain(xml, QLatin1StringView("title"))) {
            item.title = xml.readElementText().trimmed();
        } else if (isPlain(xml, QLatin1StringView("link"))) {
            item.link = QUrl(xml.readElementText().trimmed(), QUrl::StrictMode);
        } else if (isPlain(xml, QLatin1StringView("description"))) {
            item.description = xml.readElementText().trimmed();
        } else if (isSparkle(xml, QLatin1StringView("version"))) {
            item.version = xml.readElementText().trimmed();
        } else if (isSparkle(xml, QLatin1StringView("shortVersionString"))) {
            item.shortVersion = xml.readElementText().trimmed();
        } else if (isSparkle(xml, QLatin1StringView("releaseNotesLink"))) {
            item.releaseNotes = QUrl(xml.readElementText().trimmed(), QUrl::StrictMode);
        } else if (isSparkle(xml, QLatin1StringView("minimumSystemVersion"))) {
            item.minimumSystem = xml.readElementText().trimmed();
        } else {
            xml.skipCurrentElement();
        }
    }
    if (item.version.isEmpty())
        return std::nullopt;
    return item;
}

// Splits into runs of digits and runs of other characters, dropping the separators: "1.2b3-rc"
// gives 1, 2, b, 3, rc.
QStringList versionParts(const QString& version) {
    static const QRegularExpression parts(QStringLiteral("\\d+|[^\\d.\\-+_ ]+"));
    QStringList found;
    for (auto match = parts.globalMatch(version); match.hasNext();)
        found << match.next().captured();
    return found;
}

} // namespace

std::optional<QList<AppcastItem>> parseAppcast(const QByteArray& document) {
    QXmlStreamReader xml(document);
    if (!xml.readNextStartElement() || !isPlain(xml, QLatin1StringView("rss")))
        return std::nullopt;
    QList<AppcastItem> items;
    bool channel = false;
    while (xml.readNextStartElement()) {
        if (!isPlain(xml, QLatin1StringView("channel"))) {
            xml.skipCurrentElement();
            continue;
        }
        channel = true;
        while (xml.readNextStartElement()) {
            if (!isPlain(xml, QLatin1StringView("item"))) {
                xml.skipCurrentElement();
                continue;
            }
            std::optional<AppcastItem> item = readItem(xml);
            if (!item)
                return std::nullopt;
            items.append(*item);
        }
    }
    // Reading on to the end also catches broken XML after the last item.
    while (!xml.atEnd())
        xml.readNext();
    // A channel without items is a valid feed and gives an empty list, which callers can tell from
    // the nothing returned for a bad one.
    if (xml.hasError() || !channel)
        return std::nullopt;
    return items;
}

// The shorter version is padded with "0" and the first differing part decides. "2" against "2.0"
// compares 2 with 2, then 0 with 0, and is equal. "1.0" against "1.0.beta" compares the padded 0
// with beta; a number ranks above text, so the release comes after its beta.
int compareVersions(const QString& left, const QString& right) {
    const QStringList a = versionParts(left);
    const QStringList b = versionParts(right);
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QString x = i < a.size() ? a[i] : QStringLiteral("0");
        const QString y = i < b.size() ? b[i] : QStringLiteral("0");
        bool xNumber = false;
        bool yNumber = false;
        const qulonglong xValue = x.toULongLong(&xNumber);
        const qulonglong yValue = y.toULongLong(&yNumber);
        if (xNumber && yNumber) {
            if (xValue != yValue)
                return xValue < yValue ? -1 : 1;
        } else if (xNumber != yNumber) {
            return xNumber ? 1 : -1; // "1.0.1" is after "1.0.beta"
        } else if (const int order = x.compare(y); order != 0) {
            return order < 0 ? -1 : 1;
        }
    }
    return 0;
}

// With current 1.2 and system 24, an item 1.4 that needs 30 is passed over and 1.3 without a
// minimum is chosen. Of two equal versions the earlier in the list stays, since only a greater one
// replaces it.
std::optional<AppcastItem> newestUpdate(const QList<AppcastItem>& items, const QString& current,
                                        const QString& system) {
    std::optional<AppcastItem> newest;
    for (const AppcastItem& item : items) {
        if (compareVersions(item.version, current) <= 0)
            continue;
        if (!item.minimumSystem.isEmpty() && compareVersions(system, item.minimumSystem) < 0)
            continue;
        if (!newest || compareVersions(item.version, newest->version) > 0)
            newest = item;
    }
    return newest;
}
