#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

// String raw values of the enumerations that are stored or shown. Each enumeration
// specialises RawValues with its case names in declaration order.
template <typename E> struct RawValues;

template <typename E> constexpr std::size_t caseCount() {
    return RawValues<E>::names.size();
}

template <typename E> constexpr std::array<E, caseCount<E>()> allCases() {
    std::array<E, caseCount<E>()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i] = static_cast<E>(i);
    return cases;
}

template <typename E> QString rawValue(E value) {
    return QString::fromLatin1(RawValues<E>::names[static_cast<std::size_t>(value)]);
}

// The case whose raw value equals the text exactly (case-sensitive), or nothing.
template <typename E> std::optional<E> fromRawValue(QStringView text) {
    const auto& names = RawValues<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (text == QLatin1String(names[i]))
            return static_cast<E>(i);
    return std::nullopt;
}
