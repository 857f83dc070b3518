// glib's headers use `signals` as an identifier, which Qt defines as a macro: they come first.
#include <libsecret/secret.h>

#include "AppIdentity.h"
#include "KeychainManager.h"

#include <QByteArray>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const secretsBusName = "org.freedesktop.secrets";

// A running service answers a ping at once; this only has to cover a busy machine.
constexpr int answerTimeoutMs = 2000;

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using Object = std::unique_ptr<T, ObjectUnref>;

struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, ValueUnref>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTable = std::unique_ptr<GHashTable, HashTableUnref>;

// The GError a call fills in, freed with the slot.
class ErrorSlot {
public:
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    ~ErrorSlot() {
        if (m_error)
            g_error_free(m_error);
    }
    GError** out() { return &m_error; }
    const GError* get() const { return m_error; }
    explicit operator bool() const { return m_error != nullptr; }

private:
    GError* m_error = nullptr;
};

// The items a search returned, each with its own reference.
class ItemList {
public:
    explicit ItemList(GList* list) : m_list(list) {}
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    ~ItemList() { g_list_free_full(m_list, g_object_unref); }
    bool empty() const { return m_list == nullptr; }
    SecretItem* first() const { return SECRET_ITEM(m_list->data); }
    GList* list() const { return m_list; }

private:
    GList* m_list;
};

using Failure = KeychainManager::Failure;

int statusOf(const GError* error) {
    if (!error)
        return KeychainManager::ServiceError;
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        return KeychainManager::Locked;
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
            return KeychainManager::NoService;
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
            return KeychainManager::NoResponse;
        default:
            return KeychainManager::ServiceError;
        }
    }
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        return KeychainManager::NoResponse;
    return KeychainManager::ServiceError;
}

// Service and D-Bus messages name the failed call; none of them carries the secret.
std::string messageOf(const ErrorSlot& error) {
    return error ? error.get()->message : "failed without a reason";
}

[[noreturn]] void fail(const ErrorSlot& error, const char* action, int status) {
    throw Failure(status, std::string(action) + ": " + messageOf(error));
}

[[noreturn]] void fail(const ErrorSlot& error, const char* action) {
    fail(error, action, statusOf(error.get()));
}

// Storing into the default collection names it by its alias; the object the service cannot
// find is then that collection. GNOME Keyring points "default" at a "login" keyring even before
// one exists, and a missing object path comes back as an unknown method.
bool isMissingObject(const GError* error) {
    return error && (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT) ||
                     g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
                     g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD));
}

const SecretSchema* schema() {
    static const SecretSchema instance = [] {
        SecretSchema s{};
        static const QByteArray name = QByteArray(AppIdentity::id) + ".ApiKey";
        s.name = name.constData();
        // Match on service and account only, so items stored by other tools are found too.
        s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &instance;
}

// libsecret would wait the D-Bus default of 25 s on every call to a service that holds its
// name but no longer answers; a ping with a short timeout finds that out first. When nobody
// owns the name, the bus itself answers at once (starting the service, or refusing).
void checkServiceAnswers(GDBusConnection* bus) {
    ErrorSlot error;
    const Variant owned(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", secretsBusName), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, answerTimeoutMs, nullptr, error.out()));
    if (!owned)
        fail(error, "session bus");
    gboolean hasOwner = FALSE;
    g_variant_get(owned.get(), "(b)", &hasOwner);
    if (!hasOwner)
        return;
    const Variant pong(g_dbus_connection_call_sync(
        bus, secretsBusName, "/org/freedesktop/secrets", "org.freedesktop.DBus.Peer", "Ping",
        nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, answerTimeoutMs, nullptr, error.out()));
    if (!pong)
        fail(error, "Secret Service");
}

// A fresh proxy and session for each operation, so that nothing of an earlier call is reused
// (libsecret's shared instance keeps its session, which dies with a restarted keyring daemon).
// libsecret's password functions are avoided on purpose: inside a Flatpak sandbox they fall back
// to a file of their own, and a key must never be kept anywhere but in the keyring.
Object<SecretService> openService() {
    ErrorSlot error;
    const Object<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus)
        throw Failure(KeychainManager::NoService,
                      std::string("session bus: ") + error.get()->message);
    checkServiceAnswers(bus.get());
    Object<SecretService> service(secret_service_open_sync(
        SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
    if (!service)
        fail(error, "open Secret Service");
    return service;
}

HashTable attributes(const QString& service, const QString& account) {
    HashTable table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(table.get(), g_strdup("service"), g_strdup(service.toUtf8().constData()));
    g_hash_table_insert(table.get(), g_strdup("account"), g_strdup(account.toUtf8().constData()));
    return table;
}

ItemList search(SecretService* service, GHashTable* attributes, int flags) {
    ErrorSlot error;
    GList* items = secret_service_search_sync(service, schema(), attributes,
                                              SecretSearchFlags(flags), nullptr, error.out());
    if (error)
        fail(error, "search");
    return ItemList(items);
}

} // namespace

KeychainManager::KeychainManager(QString service)
    : KeychainManager(std::move(service), QStringLiteral("openai-api")) {}

KeychainManager::KeychainManager(QString service, QString account)
    : m_service(std::move(service)), m_account(std::move(account)) {}

KeychainManager KeychainManager::forProvider(AIProvider provider) const {
    return KeychainManager(m_service, provider.rawValue() + QStringLiteral("-api"));
}

QString KeychainManager::label() const {
    for (const AIProvider provider : AIProvider::allCases())
        if (provider.rawValue() + QStringLiteral("-api") == m_account)
            return QStringLiteral("Parlino — %1 API key").arg(provider.name());
    return QStringLiteral("Parlino — %1").arg(m_account);
}

std::optional<QString> KeychainManager::read() const {
    const Object<SecretService> service = openService();
    return readWith(service.get(), m_account);
}

QList<KeychainManager::Read> KeychainManager::readEach(const QStringList& accounts) const {
    QList<Read> results;
    std::optional<Object<SecretService>> service;
    try {
        service.emplace(openService());
    } catch (const Failure& failure) {
        for (qsizetype i = 0; i < accounts.size(); ++i)
            results.append(Read{std::nullopt, failure});
        return results;
    }
    for (const QString& account : accounts) {
        try {
            results.append(Read{readWith(service->get(), account), std::nullopt});
        } catch (const Failure& failure) {
            results.append(Read{std::nullopt, failure});
        }
    }
    return results;
}

std::optional<QString> KeychainManager::readWith(SecretService* service,
                                                 const QString& account) const {
    const HashTable query = attributes(m_service, account);
    const ItemList items =
        search(service, query.get(), SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    if (items.empty())
        return std::nullopt;

    SecretItem* item = items.first();
    const Value value(secret_item_get_secret(item));
    if (!value) {
        if (secret_item_get_locked(item))
            throw Failure(Locked, "read: the item is locked");
        throw Failure(ServiceError, "read: the service returned no secret");
    }
    gsize length = 0;
    const gchar* data = secret_value_get(value.get(), &length);
    if (!g_utf8_validate(data, gssize(length), nullptr))
        throw Failure(NotText, "read: the stored secret is not UTF-8 text");
    return QString::fromUtf8(data, qsizetype(length));
}

void KeychainManager::save(const QString& key) const {
    const Object<SecretService> service = openService();
    const HashTable query = attributes(m_service, m_account);
    const QByteArray bytes = key.toUtf8();
    const Value value(secret_value_new(bytes.constData(), bytes.size(), "text/plain"));
    const ItemList items =
        search(service.get(), query.get(),
               SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);

    if (items.empty()) {
        ErrorSlot error;
        if (!secret_service_store_sync(service.get(), schema(), query.get(),
                                       SECRET_COLLECTION_DEFAULT, label().toUtf8().constData(),
                                       value.get(), nullptr, error.out()))
            fail(error, "store",
                 isMissingObject(error.get()) ? int(NoCollection) : statusOf(error.get()));
        return;
    }

    // Like the one keychain item per service and account: every item another tool may have left
    // gets the new key, so that no read can return an older one, and the duplicates are removed.
    // Nothing is changed before each item is known to be unlocked with its key at hand, so that
    // a failure part-way can put the previous keys back.
    std::vector<std::pair<SecretItem*, Value>> previous;
    std::size_t locked = 0;
    for (GList* entry = items.list(); entry; entry = entry->next) {
        SecretItem* item = SECRET_ITEM(entry->data);
        if (secret_item_get_locked(item)) {
            ++locked;
            continue;
        }
        Value old(secret_item_get_secret(item));
        if (!old)
            throw Failure(ServiceError,
                          "save: the service returned no secret of an item; nothing was changed");
        previous.emplace_back(item, std::move(old));
    }
    const std::string count = std::to_string(previous.size() + locked);
    if (locked > 0)
        throw Failure(Locked, "save: " + std::to_string(locked) + " of " + count +
                                  " items are locked; nothing was changed");

    for (std::size_t done = 0; done < previous.size(); ++done) {
        ErrorSlot error;
        if (secret_item_set_secret_sync(previous[done].first, value.get(), nullptr, error.out()))
            continue;
        std::string detail = "replace: " + messageOf(error);
        std::size_t restored = 0;
        for (std::size_t i = 0; i < done; ++i) {
            ErrorSlot undo;
            if (secret_item_set_secret_sync(previous[i].first, previous[i].second.get(), nullptr,
                                            undo.out()))
                ++restored;
            else
                detail += "; restore: " + messageOf(undo);
        }
        if (restored == done)
            throw Failure(statusOf(error.get()), detail + "; nothing was changed");
        throw Failure(PartlySaved, detail + "; " + std::to_string(done - restored) + " of " +
                                       count + " items hold the new key, the others the old one");
    }

    // Every item holds the new key by now: a duplicate that cannot be removed does no harm, and
    // the next save tries again.
    for (std::size_t i = 1; i < previous.size(); ++i)
        secret_item_delete_sync(previous[i].first, nullptr, nullptr);
}

void KeychainManager::remove() const {
    const Object<SecretService> service = openService();
    const HashTable query = attributes(m_service, m_account);
    const ItemList items =
        search(service.get(), query.get(), SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK);
    ErrorSlot error;
    for (GList* item = items.list(); item; item = item->next)
        if (!secret_item_delete_sync(SECRET_ITEM(item->data), nullptr, error.out()))
            fail(error, "remove");
}
