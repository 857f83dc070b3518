#pragma once

#include "RawValue.h"

#include <QHashFunctions>
#include <QStringList>

// The outside speech and language services, with their catalogue.
class AIProvider {
public:
    enum Value { openai, gemini, deepgram, groq };

    constexpr AIProvider() = default;
    constexpr AIProvider(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    static constexpr std::array<AIProvider, 4> allCases();
    static std::optional<AIProvider> fromRawValue(QStringView text);

    QString rawValue() const;
    QString name() const;
    QStringList speechModels() const;
    QStringList textModels() const;
    QString keyURL() const;
    QString pricingURL() const;

private:
    Value m_value = openai;
};

constexpr std::array<AIProvider, 4> AIProvider::allCases() {
    return {openai, gemini, deepgram, groq};
}

template <> struct RawValues<AIProvider::Value> {
    static constexpr std::array names{"openai", "gemini", "deepgram", "groq"};
};

inline size_t qHash(AIProvider provider, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(AIProvider::Value(provider)), seed);
}
