#pragma once

#include "RawValue.h"

#include <QHashFunctions>
#include <QStringList>

// The outside speech and language services, with their catalogue. `custom` is any server that
// speaks the OpenAI API at an address the user gives; it names no models of its own.
class AIProvider {
public:
    enum Value { openai, gemini, deepgram, groq, custom };

    constexpr AIProvider() = default;
    constexpr AIProvider(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    static constexpr std::array<AIProvider, 5> allCases();
    static std::optional<AIProvider> fromRawValue(QStringView text);

    QString rawValue() const;
    // The display name; only the compatible server's differs between the interface languages
    // ("cs" = Czech), the bare form is the English one.
    QString name() const;
    QString name(QStringView language) const;
    QStringList speechModels() const;
    QStringList textModels() const;
    QString keyURL() const;
    QString pricingURL() const;
    // Offered for editing: a provider with text models, or the compatible server, whose text
    // model the user types.
    bool edits() const { return m_value == custom || !textModels().isEmpty(); }

private:
    Value m_value = openai;
};

constexpr std::array<AIProvider, 5> AIProvider::allCases() {
    return {openai, gemini, deepgram, groq, custom};
}

template <> struct RawValues<AIProvider::Value> {
    static constexpr std::array names{"openai", "gemini", "deepgram", "groq", "custom"};
};

inline size_t qHash(AIProvider provider, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(AIProvider::Value(provider)), seed);
}
