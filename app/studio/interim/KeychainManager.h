/*
 * Keeps keys in a hash in memory, so they last only as long as the process. An object is a light
 * handle made of a service and an account, and handles with the same pair reach the same entry.
 */
#pragma once
// Stand-in with the credential store's interface until the storage library lands; removed then.

#include "AIProvider.h"

#include <QHash>
#include <QString>

#include <exception>
#include <optional>

class KeychainManager {
public:
    struct Failure : std::exception {
        explicit Failure(int s) : status(s) {}
        int status;
    };

    explicit KeychainManager(QString service) : m_service(std::move(service)) {}
    KeychainManager forProvider(AIProvider provider) const {
        KeychainManager copy = *this;
        // A raw value of "openai" would give "openai-api", the account a handle has before
        // forProvider().
        copy.m_account = provider.rawValue() + QStringLiteral("-api");
        return copy;
    }
    QString service() const { return m_service; }
    QString account() const { return m_account; }
    std::optional<QString> read() const {
        const auto found = items().constFind(m_service + m_account);
        if (found == items().cend())
            return std::nullopt;
        return *found;
    }
    void save(const QString& value) const { items().insert(m_service + m_account, value); }
    void remove() const { items().remove(m_service + m_account); }

private:
    // One store shared by all handles, which is why save() and remove() can be const. It has no
    // lock of its own.
    static QHash<QString, QString>& items() {
        static QHash<QString, QString> store;
        return store;
    }
    QString m_service;
    QString m_account = QStringLiteral("openai-api");
};
