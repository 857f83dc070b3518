#pragma once

#include <QHashFunctions>

#include <exception>

// The classification of every failure of a provider request; thrown by the clients.
class ConnectionIssue : public std::exception {
public:
    enum Kind {
        unauthorized,
        forbidden,
        modelUnavailable,
        rateLimit,
        network,
        service,
        malformed,
        tooLarge
    };

    ConnectionIssue(Kind kind) : m_kind(kind) {}
    constexpr Kind kind() const { return m_kind; }
    constexpr operator Kind() const { return m_kind; }

    const char* what() const noexcept override;

private:
    Kind m_kind;
};

inline size_t qHash(ConnectionIssue issue, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(issue.kind()), seed);
}
