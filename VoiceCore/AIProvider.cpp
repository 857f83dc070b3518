/*
 * Answers what a provider is called, which models it offers and where its web pages are, all from
 * one static table. Each such accessor picks a row by the numeric value of the enumerator and
 * converts one column. The raw text form does not come from that table: both directions go through
 * the templates that RawValues feeds.
 */
#include "AIProvider.h"

#include "OpenAIModels.h"

namespace {

struct Catalogue {
    const char* name;
    QStringList speechModels;
    QStringList textModels;
    const char* keyURL;
    const char* pricingURL;
};

const Catalogue& catalogue(AIProvider::Value provider) {
    // Rows stand in the order of AIProvider::Value: openai (0) reads the first, custom (4) the
    // last. The lookup has no range check, so a new enumerator needs its row in the same place.
    static const std::array<Catalogue, 5> table{{
        {"OpenAI", OpenAIModels::speech(), OpenAIModels::text(),
         "https://platform.openai.com/api-keys", "https://openai.com/api/pricing/"},
        {"Google Gemini",
         {"gemini-3.5-flash", "gemini-2.5-flash"},
         {"gemini-3.5-flash", "gemini-2.5-flash"},
         "https://aistudio.google.com/app/apikey",
         "https://ai.google.dev/gemini-api/docs/pricing"},
        {"Deepgram",
         {"nova-3"},
         {},
         "https://console.deepgram.com/",
         "https://deepgram.com/pricing"},
        {"Groq",
         {"whisper-large-v3-turbo", "whisper-large-v3"},
         {},
         "https://console.groq.com/keys",
         "https://groq.com/pricing"},
        // The server's own list is only offered as suggestions; it has no key or pricing page.
        {"Compatible server", {}, {}, "", ""},
    }};
    return table[static_cast<std::size_t>(provider)];
}

} // namespace

std::optional<AIProvider> AIProvider::fromRawValue(QStringView text) {
    // The leading :: is needed, since the plain name would find this member and hide the free
    // template.
    if (const auto value = ::fromRawValue<Value>(text))
        return AIProvider(*value);
    return std::nullopt;
}

QString AIProvider::rawValue() const {
    return ::rawValue(m_value);
}
QString AIProvider::name() const {
    return QString::fromUtf8(catalogue(m_value).name);
}
QString AIProvider::name(QStringView language) const {
    // Only the exact code "cs" matches; "cs_CZ" gets the English name.
    if (m_value == custom && language == u"cs")
        return QStringLiteral("Kompatibilní server");
    return name();
}
QStringList AIProvider::speechModels() const {
    return catalogue(m_value).speechModels;
}
QStringList AIProvider::textModels() const {
    return catalogue(m_value).textModels;
}
QString AIProvider::keyURL() const {
    return QString::fromLatin1(catalogue(m_value).keyURL);
}
QString AIProvider::pricingURL() const {
    return QString::fromLatin1(catalogue(m_value).pricingURL);
}
