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

    ConnectionIssue(Kind kind, int status = 0) : m_kind(kind), m_status(status) {}
    constexpr Kind kind() const { return m_kind; }
    constexpr operator Kind() const { return m_kind; }
    // The HTTP status the provider answered with; 0 when the failure had none.
    constexpr int status() const { return m_status; }

    const char* what() const noexcept override;

private:
    Kind m_kind;
    int m_status;
};

inline size_t qHash(ConnectionIssue issue, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(issue.kind()), seed);
}
