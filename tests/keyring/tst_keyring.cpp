// gio's headers use `signals` as an identifier, which Qt defines as a macro: they come first.
#include <gio/gio.h>

#include "KeychainManager.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>

namespace {

// Tests that create items put this service name on them, and init() clears by it, so a run deletes
// whatever the reachable keyring holds under this service.
const QString service = QStringLiteral("com.kestrune.Parlino");

struct Run {
    // -1 stands for a process that never started, timed out or crashed, which keeps those cases
    // apart from the real exit codes 0 and 1 that init() accepts.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run secretTool(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral("secret-tool"), arguments);
    process.write(input);
    // Closing the channel gives the child end-of-file; secret-tool store reads the secret from
    // standard input until then and would otherwise wait for the timeout.
    process.closeWriteChannel();
    Run run;
    // A failed start also lands here. The caller gets exit code -1 with both outputs empty, and
    // the QProcess destructor kills a child that is still running.
    if (!process.waitForFinished(10000))
        return run;
    // exitCode() means something only after a normal exit, so a crash is mapped to -1 too.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// What another program sees under the item identity: the secret bytes, or nothing.
std::optional<QByteArray> lookup(const QString& account) {
    // The output is returned untrimmed, so an item with an empty secret gives an empty array while
    // a missing item gives nullopt. A timeout also gives nullopt.
    const Run run = secretTool({"lookup", "service", service, "account", account});
    if (run.exitCode != 0)
        return std::nullopt;
    return run.out;
}

// The labels of every item with this service and account, seen by another program.
QStringList labels(const QString& account) {
    // Without --all the search stops at one item, and the tests that count duplicates could not
    // see the second.
    const Run run = secretTool({"search", "--all", "service", service, "account", account});
    QStringList found;
    // The prefix "label = " is 8 bytes long, so "label = stored elsewhere" yields "stored
    // elsewhere". The exit code is not looked at: a failed search gives an empty list.
    for (const QByteArray& line : run.out.split('\n'))
        if (line.startsWith("label = "))
            found.append(QString::fromUtf8(line.mid(8)));
    return found;
}

// The secrets of every item with this service and account, sorted, seen by another program.
QByteArrayList storedSecrets(const QString& account) {
    const Run run = secretTool({"search", "--all", "service", service, "account", account});
    QByteArrayList found;
    // The prefix "secret = " is 9 bytes long. Output is cut at newlines, so a secret that contains
    // one would come back shortened; compare such keys through lookup() instead. An item in a
    // locked collection contributes no secret here.
    for (const QByteArray& line : run.out.split('\n'))
        if (line.startsWith("secret = "))
            found.append(line.mid(9));
    // Items can come from several collections, so sorting by bytes gives the tests one fixed order
    // to compare with: "old locked" comes before "old open".
    std::sort(found.begin(), found.end());
    return found;
}

// Into the default collection, or into another one, such as GNOME Keyring's "session" (in memory,
// never locked).
void storeFromOutside(const QString& account, const QByteArray& secret,
                      const QStringList& extraAttributes = {}, const QString& collection = {}) {
    // extraAttributes alternates names and values, as in {"origin", "a"}. Storing with the very
    // same attributes replaces an item, so two duplicates in one collection need a differing extra
    // attribute.
    QStringList arguments{"store", "--label=stored elsewhere"};
    if (!collection.isEmpty())
        arguments << "--collection=" + collection;
    const Run run = secretTool(
        arguments + QStringList{"service", service, "account", account} + extraAttributes, secret);
    // A failure here returns from this helper only: the test is marked as failed, but its body
    // carries on.
    QVERIFY2(run.exitCode == 0, run.err.constData());
}

// Direct calls to the Secret Service, for what the manager does not offer: inspecting the
// default collection, locking and unlocking it.
class SecretService {
public:
    SecretService() {
        GError* error = nullptr;
        // This is a reference to the process-wide session bus connection, released in the
        // destructor. Without a bus it stays null, and the methods then return null, false or an
        // empty value through call().
        m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (error)
            g_error_free(error);
    }
    ~SecretService() {
        if (m_bus)
            g_object_unref(m_bus);
    }
    // A copy would hold the same pointer without a reference of its own, and the connection would
    // be released twice.
    SecretService(const SecretService&) = delete;
    SecretService& operator=(const SecretService&) = delete;

    QString defaultCollection() {
        GVariant* reply = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                               "ReadAlias", g_variant_new("(s)", "default"));
        if (!reply)
            return {};
        const gchar* path = nullptr;
        // "&o" borrows the string from the reply, so the QString copy has to be made before the
        // reply is released.
        g_variant_get(reply, "(&o)", &path);
        const QString result = QString::fromUtf8(path);
        g_variant_unref(reply);
        return result;
    }

    // Object paths of the items in a collection that have these attributes.
    QStringList itemsIn(const QString& collection, const QString& account) {
        // The search is addressed to one collection object, so it proves where an item lives,
        // which labels() cannot: that one looks through all collections.
        GVariant* reply = call(collection.toUtf8().constData(), "org.freedesktop.Secret.Collection",
                               "SearchItems", g_variant_new("(@a{ss})", attributes(account)));
        QStringList paths;
        if (!reply)
            return paths;
        // "ao" allocates an iterator that has to be freed here, while the paths it hands out with
        // "&o" still belong to the reply.
        GVariantIter* iter = nullptr;
        g_variant_get(reply, "(ao)", &iter);
        const gchar* path = nullptr;
        while (g_variant_iter_next(iter, "&o", &path))
            paths.append(QString::fromUtf8(path));
        g_variant_iter_free(iter);
        g_variant_unref(reply);
        return paths;
    }

    bool lock(const QString& collection) {
        const QByteArray path = collection.toUtf8();
        // "^ao" reads a null-terminated array of strings, hence the trailing nullptr. The
        // QByteArray is a named local so that its pointer stays valid during the call.
        const gchar* paths[] = {path.constData(), nullptr};
        GVariant* reply = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
                               g_variant_new("(^ao)", paths));
        if (reply)
            g_variant_unref(reply);
        // True means that the service answered. The lists and the prompt path inside the reply are
        // not examined.
        return reply != nullptr;
    }

    // GNOME Keyring's own unlock with the password, which needs no prompt. Secrets travel in a
    // "plain" session of this connection.
    bool unlock(const QString& collection, const QByteArray& password) {
        // The lambda places the secret in the call's arguments with "@", which takes over its
        // floating reference, so nothing here releases it.
        GVariant* reply = withSecret(password, [&](GVariant* secret) {
            return call("/org/freedesktop/secrets", guiltRidden, "UnlockWithMasterPassword",
                        g_variant_new("(o@(oayays))", collection.toUtf8().constData(), secret));
        });
        if (reply)
            g_variant_unref(reply);
        return reply != nullptr;
    }

    // A new collection with a password, made without a prompt the same way; its object path.
    QString createCollection(const QString& label, const QByteArray& password) {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                              g_variant_new_string(label.toUtf8().constData()));
        GVariant* reply = withSecret(password, [&](GVariant* secret) {
            // Passing the builder's address for "a{sv}" ends and consumes the builder, so this
            // lambda may run only once per builder.
            return call("/org/freedesktop/secrets", guiltRidden, "CreateWithMasterPassword",
                        g_variant_new("(a{sv}@(oayays))", &properties, secret));
        });
        if (!reply)
            return {};
        const gchar* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        const QString result = QString::fromUtf8(path);
        g_variant_unref(reply);
        return result;
    }

    // An item of this service and account in any unlocked collection; its object path.
    QString store(const QString& collection, const QString& account, const QByteArray& secret) {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Label",
                              g_variant_new_string("stored elsewhere"));
        g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Attributes",
                              attributes(account));
        GVariant* reply = withSecret(secret, [&](GVariant* value) {
            // FALSE is the replace flag: an item with equal attributes is left alone and another
            // is added. For a locked collection the service would answer with a prompt to complete
            // instead of an item, hence the need for an unlocked one.
            return call(collection.toUtf8().constData(), "org.freedesktop.Secret.Collection",
                        "CreateItem",
                        g_variant_new("(a{sv}@(oayays)b)", &properties, value, FALSE));
        });
        if (!reply)
            return {};
        const gchar* path = nullptr;
        const gchar* prompt = nullptr;
        g_variant_get(reply, "(&o&o)", &path, &prompt);
        const QString result = QString::fromUtf8(path);
        g_variant_unref(reply);
        return result;
    }

private:
    static constexpr const char* guiltRidden =
        "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface";

    // Calls `use` with the bytes as a secret of a "plain" session of this connection.
    template <typename Use> GVariant* withSecret(const QByteArray& bytes, Use use) {
        // A secret is only accepted together with the path of an open session, so one is opened
        // for each call. "plain" means that the bytes cross the bus unencrypted and the algorithm
        // needs no input, hence the empty string.
        GVariant* opened =
            call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
                 g_variant_new("(sv)", "plain", g_variant_new_string("")));
        if (!opened)
            return nullptr;
        GVariant* output = nullptr;
        const gchar* session = nullptr;
        g_variant_get(opened, "(v&o)", &output, &session);
        // The four parts are session path, algorithm parameters, value and content type. A plain
        // session has no parameters, so that array is empty. The value is passed with its size, so
        // zero bytes inside it survive. The result is a floating reference that `use` must hand on
        // to a call.
        GVariant* secret = g_variant_new(
            "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.constData(), bytes.size(), 1),
            "text/plain");
        GVariant* reply = use(secret);
        // "v" gave a reference of its own, so output is released separately. The session path was
        // borrowed from opened, which therefore has to outlive the building of the secret.
        g_variant_unref(output);
        g_variant_unref(opened);
        return reply;
    }

    // Returns a floating reference: the enclosing g_variant_new or builder takes it over, and
    // callers must not release it. The strings are copied, so the temporaries from toUtf8() may
    // end here.
    static GVariant* attributes(const QString& account) {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
        g_variant_builder_add(&builder, "{ss}", "service", service.toUtf8().constData());
        g_variant_builder_add(&builder, "{ss}", "account", account.toUtf8().constData());
        return g_variant_builder_end(&builder);
    }

    // Returns a reply that the caller must release, or null after a warning that names the method.
    // No reply type is given to GIO, so each caller's format string has to match the method's
    // signature itself. Waiting ends after 5000 ms.
    GVariant* call(const char* path, const char* interface, const char* method, GVariant* args) {
        if (!m_bus)
            return nullptr;
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            m_bus, "org.freedesktop.secrets", path, interface, method, args, nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (error) {
            qWarning("%s: %s", method, error->message);
            g_error_free(error);
        }
        return reply;
    }

    GDBusConnection* m_bus = nullptr;
};

// Each call builds a new manager, so a read that follows a save cannot be answered from the state
// of the object that saved.
KeychainManager manager(AIProvider provider = AIProvider::openai) {
    return KeychainManager(service).forProvider(provider);
}

} // namespace

// The tests check the manager from outside: what it saves is read back with secret-tool, and what
// secret-tool stores is read with the manager. They need secret-tool, a session bus with a Secret
// Service, and the default collection's password in PARLINO_TEST_KEYRING_PASSWORD.
class KeyringTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row. Only the service is given, so
    // items of all accounts go. If the check fails, the test itself is skipped.
    void init() {
        // Exit code 1 only says that there was nothing to clear.
        const Run run = secretTool({"clear", "service", service});
        QVERIFY2(run.exitCode == 0 || (run.exitCode == 1 && run.err.isEmpty()),
                 run.err.constData());
    }

    void accountsFollowTheProvider_data() {
        QTest::addColumn<AIProvider>("provider");
        QTest::addColumn<QString>("account");
        // The conversion makes the streamed value exactly an AIProvider, the type declared for the
        // column, as Qt Test requires.
        QTest::newRow("openai") << AIProvider(AIProvider::openai) << "openai-api";
        QTest::newRow("gemini") << AIProvider(AIProvider::gemini) << "gemini-api";
        QTest::newRow("deepgram") << AIProvider(AIProvider::deepgram) << "deepgram-api";
        QTest::newRow("groq") << AIProvider(AIProvider::groq) << "groq-api";
    }
    void accountsFollowTheProvider() {
        QFETCH(AIProvider, provider);
        QFETCH(QString, account);
        // The base is const and starts at the openai account; forProvider() returns another
        // manager with a changed account and the same service.
        const KeychainManager base(service);
        QCOMPARE(base.account(), "openai-api");
        const KeychainManager derived = base.forProvider(provider);
        QCOMPARE(derived.account(), account);
        QCOMPARE(derived.service(), service);
    }

    void readWithoutItemReturnsNothing() {
        // A missing item is an ordinary result, nullopt, and not a Failure, which would escape as
        // an exception.
        QCOMPARE(manager().read(), std::nullopt);
        QCOMPARE(manager(AIProvider::groq).read(), std::nullopt);
    }

    void saveAddsOneLabelledItemToTheDefaultCollection() {
        manager(AIProvider::groq).save("gsk_first");
        QCOMPARE(lookup("groq-api"), QByteArray("gsk_first"));
        QCOMPARE(labels("groq-api"), QStringList{"Parlino — Groq API key"});
        QCOMPARE(lookup("openai-api"), std::nullopt);

        SecretService secrets;
        const QString collection = secrets.defaultCollection();
        QVERIFY(!collection.isEmpty());
        // Together with the single label above, one hit in the default collection shows that no
        // copy was put elsewhere.
        QCOMPARE(secrets.itemsIn(collection, "groq-api").size(), 1);

        // The second save has to replace the item: the count stays at one and both readers see the
        // new key.
        manager(AIProvider::groq).save("gsk_second");
        QCOMPARE(lookup("groq-api"), QByteArray("gsk_second"));
        QCOMPARE(labels("groq-api").size(), 1);
        QCOMPARE(manager(AIProvider::groq).read(), "gsk_second");
    }

    void keysRoundTrip_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("ASCII") << QStringLiteral("sk-proj-AbC123_xyz");
        // An empty key is still a stored item, so read() has to return an empty string and not
        // nullopt.
        QTest::newRow("empty") << QString();
        QTest::newRow("non-ASCII") << QStringLiteral("klíč-žluťoučký-🔑");
        // Guards against trimming on the way in or out. The check uses lookup(), which does not
        // split at newlines.
        QTest::newRow("spaces and newline") << QStringLiteral(" key with\nnewline ");
    }
    void keysRoundTrip() {
        QFETCH(QString, key);
        manager(AIProvider::gemini).save(key);
        const std::optional<QString> read = manager(AIProvider::gemini).read();
        QVERIFY(read.has_value());
        QCOMPARE(*read, key);
        QCOMPARE(lookup("gemini-api"), key.toUtf8());
    }

    void itemStoredByAnotherToolIsUsed() {
        // This item has a foreign label, so it can be found by its service and account only, and
        // save() has to overwrite it instead of adding a second one.
        storeFromOutside("deepgram-api", "outside");
        QCOMPARE(manager(AIProvider::deepgram).read(), "outside");
        manager(AIProvider::deepgram).save("inside");
        QCOMPARE(labels("deepgram-api").size(), 1);
        QCOMPARE(lookup("deepgram-api"), QByteArray("inside"));
    }

    // Two items under the same service and account, as other tools can leave them.
    void saveLeavesASingleItem_data() {
        QTest::addColumn<QString>("collection"); // of the second item
        QTest::newRow("same collection") << QString();
        QTest::newRow("another collection") << QStringLiteral("session");
    }
    void saveLeavesASingleItem() {
        QFETCH(QString, collection);
        storeFromOutside("openai-api", "old one", {"origin", "a"});
        storeFromOutside("openai-api", "old two", {"origin", "b"}, collection);
        // Confirms the starting point: without two real items the check after the save would prove
        // nothing.
        QCOMPARE(labels("openai-api").size(), 2);

        manager().save("new");
        QCOMPARE(storedSecrets("openai-api"), QByteArrayList{"new"});
        QCOMPARE(manager().read(), "new");
    }

    // A duplicate in a collection that stays locked can be neither replaced nor removed: the save
    // fails, says why, and every item keeps the key it had.
    void saveOverALockedDuplicateChangesNothing() {
        storeFromOutside("openai-api", "old open", {"origin", "a"}, "session");
        storeFromOutside("openai-api", "old locked", {"origin", "b"});
        SecretService secrets;
        const QString collection = secrets.defaultCollection();
        const QByteArray password = qgetenv("PARLINO_TEST_KEYRING_PASSWORD");
        QVERIFY(secrets.lock(collection));
        // Runs on every way out, including a failed check, so that later tests do not meet a
        // locked collection. It is declared after the objects it refers to and so runs before they
        // are destroyed.
        const auto unlock = qScopeGuard([&] { secrets.unlock(collection, password); });

        try {
            manager().save("sk-new");
            QFAIL("save succeeded");
        } catch (const KeychainManager::Failure& failure) {
            QCOMPARE(failure.status, KeychainManager::Locked);
            // The failure text may end up in front of a user or in a log, so it must not carry the
            // key "sk-new".
            QVERIFY(!QByteArray(failure.what()).contains("sk-"));
        }
        // While the default collection is locked only the session item shows its secret, and it
        // must not have become "sk-new". The locked one is compared after the unlock.
        QCOMPARE(storedSecrets("openai-api"), QByteArrayList{"old open"});
        QVERIFY(secrets.unlock(collection, password));
        QCOMPARE(storedSecrets("openai-api"), (QByteArrayList{"old locked", "old open"}));
    }

    // One item refuses the new key (this bus forbids changing it, as a keyring opened read-only
    // would): the items that took it already get their old key back.
    void saveThatOneItemRefusesChangesNothing() {
        SecretService secrets;
        const QString readOnly = QStringLiteral("/org/freedesktop/secrets/collection/readonly");
        // The path is compared exactly because the item is then stored under it, with "/1"
        // expected as the item's own part.
        QCOMPARE(secrets.createCollection("readonly", "pw"), readOnly);
        storeFromOutside("openai-api", "old default", {"origin", "a"});
        QCOMPARE(secrets.store(readOnly, "openai-api", "old read-only"), readOnly + "/1");
        storeFromOutside("openai-api", "old session", {"origin", "c"}, "session");

        try {
            manager().save("sk-new");
            QFAIL("save succeeded");
        } catch (const KeychainManager::Failure& failure) {
            QCOMPARE(failure.status, KeychainManager::ServiceError);
            // The message promises that nothing was changed; the comparison of all three secrets
            // below holds it to that.
            QVERIFY2(QByteArray(failure.what()).endsWith("; nothing was changed"), failure.what());
            QVERIFY(!QByteArray(failure.what()).contains("sk-"));
        }
        QCOMPARE(storedSecrets("openai-api"),
                 (QByteArrayList{"old default", "old read-only", "old session"}));
    }

    void removeDeletesOnlyThatAccount() {
        manager().remove(); // nothing there: still success
        manager().save("sk-openai");
        manager(AIProvider::groq).save("gsk-groq");
        manager().remove();
        QCOMPARE(manager().read(), std::nullopt);
        QCOMPARE(lookup("openai-api"), std::nullopt);
        QCOMPARE(lookup("groq-api"), QByteArray("gsk-groq"));
        manager().remove();
    }

    void secretThatIsNotTextFails() {
        // The explicit length of 4 keeps the zero byte and the "k" after it; a plain C string
        // would end after two bytes. The byte 0xff never occurs in UTF-8, so the secret cannot be
        // decoded as text.
        storeFromOutside("openai-api", QByteArray("\xff\xfe\x00k", 4));
        try {
            manager().read();
            QFAIL("read succeeded");
        } catch (const KeychainManager::Failure& failure) {
            QCOMPARE(failure.status, KeychainManager::NotText);
        }
    }

    void readEachKeepsEveryAccountApart() {
        manager().save("sk-openai");
        storeFromOutside("groq-api", "gsk-outside");
        storeFromOutside("deepgram-api", QByteArray("\xff\xfe\x00k", 4));
        // Results come back in the order requested, which differs here from the order of storing.
        // A missing item has neither key nor failure, so callers can tell it from one that could
        // not be read.
        const QList<KeychainManager::Read> read =
            manager().readEach({"openai-api", "gemini-api", "deepgram-api", "groq-api"});
        QCOMPARE(read.size(), 4);
        QCOMPARE(read[0].key, "sk-openai");
        QVERIFY(!read[0].failure);
        QCOMPARE(read[1].key, std::nullopt);
        QVERIFY(!read[1].failure);
        // A secret that is not text fails its own account only.
        QVERIFY(read[2].failure);
        QCOMPARE(read[2].failure->status, KeychainManager::NotText);
        QCOMPARE(read[3].key, "gsk-outside");
        QVERIFY(!read[3].failure);
    }

    void lockedCollectionFails() {
        manager().save("sk-before");
        SecretService secrets;
        const QString collection = secrets.defaultCollection();
        QVERIFY(secrets.lock(collection));

        // Nobody can answer the unlock prompt here, as when the user dismisses it.
        const auto expectLocked = [](const std::function<void()>& operation) {
            try {
                operation();
                QFAIL("the operation succeeded");
            } catch (const KeychainManager::Failure& failure) {
                QCOMPARE(failure.status, KeychainManager::Locked);
                QVERIFY(!QByteArray(failure.what()).contains("sk-"));
            }
        };
        expectLocked([] { manager().read(); });
        // readEach() does not throw for a locked item: it reports Locked in that account's own
        // entry.
        const QList<KeychainManager::Read> each = manager().readEach({"openai-api"});
        QCOMPARE(each.size(), 1);
        QVERIFY(each[0].failure);
        QCOMPARE(each[0].failure->status, KeychainManager::Locked);
        expectLocked([] { manager().save("sk-after"); });
        // There is no groq item yet, so this covers creating an item in the locked collection,
        // while the save before it covers replacing one.
        expectLocked([] { manager(AIProvider::groq).save("gsk-new"); });
        expectLocked([] { manager().remove(); });

        QVERIFY(secrets.unlock(collection, qgetenv("PARLINO_TEST_KEYRING_PASSWORD")));
        // The refused save and remove must have left the old key in place, and the refused groq
        // save must not have left an item.
        QCOMPARE(manager().read(), "sk-before");
        QCOMPARE(manager(AIProvider::groq).read(), std::nullopt);
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(KeyringTest)
#include "tst_keyring.moc"
