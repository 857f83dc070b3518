#pragma once

#include "AIProvider.h"
#include "KeychainManager.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The credential store as the controller uses it: one entry per provider. Every operation is
// synchronous and throws KeychainManager::Failure when the store cannot be used.
class KeyStore {
public:
    virtual ~KeyStore() = default;

    virtual std::optional<QString> read(AIProvider provider) const = 0;
    virtual void save(AIProvider provider, const QString& key) const = 0;
    virtual void remove(AIProvider provider) const = 0;

    // Every provider's entry, each read or failed on its own; a store may read them in one go.
    struct Stored {
        AIProvider provider;
        std::optional<QString> key;
        bool unreadable = false;
    };
    virtual QList<Stored> readAll() const {
        QList<Stored> all;
        for (const AIProvider provider : AIProvider::allCases()) {
            Stored stored{provider, std::nullopt};
            try {
                stored.key = read(provider);
            } catch (...) {
                stored.unreadable = true;
            }
            all.append(stored);
        }
        return all;
    }
};

// The system keyring: the entry of a provider is the keychain's entry for that provider.
class KeychainStore : public KeyStore {
public:
    explicit KeychainStore(KeychainManager keychain) : m_keychain(std::move(keychain)) {}

    std::optional<QString> read(AIProvider provider) const override {
        return m_keychain.forProvider(provider).read();
    }
    void save(AIProvider provider, const QString& key) const override {
        m_keychain.forProvider(provider).save(key);
    }
    void remove(AIProvider provider) const override { m_keychain.forProvider(provider).remove(); }
    QList<Stored> readAll() const override {
        QStringList accounts;
        for (const AIProvider provider : AIProvider::allCases())
            accounts.append(m_keychain.forProvider(provider).account());
        const QList<KeychainManager::Read> read = m_keychain.readEach(accounts);
        QList<Stored> all;
        for (qsizetype i = 0; i < read.size(); ++i)
            all.append(Stored{AIProvider::allCases()[std::size_t(i)], read[i].key,
                              read[i].failure.has_value()});
        return all;
    }

private:
    KeychainManager m_keychain;
};
