#pragma once

#include "AIProvider.h"
#include "KeychainManager.h"

#include <QString>

#include <optional>

// The credential store as the controller uses it: one entry per provider. Every operation is
// synchronous and throws KeychainManager::Failure when the store cannot be used.
class KeyStore {
public:
    virtual ~KeyStore() = default;

    virtual std::optional<QString> read(AIProvider provider) const = 0;
    virtual void save(AIProvider provider, const QString& key) const = 0;
    virtual void remove(AIProvider provider) const = 0;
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

private:
    KeychainManager m_keychain;
};
