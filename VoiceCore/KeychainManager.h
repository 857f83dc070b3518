#pragma once

#include "AIProvider.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <string>
#include <utility>

// API keys in the desktop's keyring over the Secret Service (GNOME Keyring, KWallet,
// KeePassXC). One item per service and account, found by those two attributes alone, so a key
// stored by another tool under the same attributes counts too; new items go to the default
// collection. Every call is synchronous: it may wait while the keyring asks the user to unlock
// it, but fails at once when no Secret Service can be reached and within seconds when one has
// stopped answering. There is no other place a key is ever kept.
struct _SecretService;

class KeychainManager {
public:
    // Status codes of a failure; never 0.
    enum Status : int {
        NoService = 1,    // no session bus, or no Secret Service on it
        NoResponse = 2,   // a Secret Service owns its name but does not answer
        Locked = 3,       // the item or collection is locked and was not unlocked
        NoCollection = 4, // there is no default collection to store into
        ServiceError = 5, // any other error of the service or of D-Bus
        NotText = 6,      // the stored secret is not UTF-8 text
        PartlySaved = 7,  // a failed save could not put every previous key back
    };

    // A failed keyring operation. Its text names the cause for a developer and never contains
    // any part of a key.
    struct Failure : std::exception {
        explicit Failure(int status_, std::string detail_ = {})
            : status(status_), detail(std::move(detail_)) {}
        const char* what() const noexcept override {
            return detail.empty() ? "keyring operation failed" : detail.c_str();
        }

        int status;
        std::string detail;
    };

    explicit KeychainManager(QString service); // account "openai-api"

    // A copy with the same service and the provider's account, e.g. "groq-api".
    KeychainManager forProvider(AIProvider provider) const;

    QString service() const { return m_service; }
    QString account() const { return m_account; }

    std::optional<QString> read() const; // nothing when there is no item
    // Reads the items of several accounts of this service over one session with the keyring,
    // which costs about as much as a single read(). Each account's key, or its own failure, in
    // the order asked; the service's failure fails them all.
    struct Read {
        std::optional<QString> key;
        std::optional<Failure> failure;
    };
    QList<Read> readEach(const QStringList& accounts) const;
    // Replaces the value of the one item, or adds it. Duplicates other tools left get the new
    // value and are removed; when one of them cannot take it, the save fails and every item keeps
    // its value (PartlySaved only when even that was refused).
    void save(const QString& key) const;
    void remove() const; // a missing item is success

private:
    KeychainManager(QString service, QString account);
    std::optional<QString> readWith(_SecretService* service, const QString& account) const;
    QString label() const;

    QString m_service;
    QString m_account;
};
