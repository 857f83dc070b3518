/*
 * Wires a Studio to test doubles and keeps raw pointers to them, so a test can steer and inspect
 * each one. make() fills a StudioSetup and hands the doubles over to the Studio; connect(),
 * change() and record() need it to have run. The file helpers work without it.
 */
#include "Harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUuid>

Harness::Harness()
    : service(QStringLiteral("com.kestrune.Parlino.test.") +
              QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    // The providers exist before make(), so a test can script their answers first.
    for (const AIProvider provider : AIProvider::allCases())
        m_providers.insert(provider, std::make_shared<ScriptedProvider>(provider));
}

// Members are destroyed in reverse order of declaration, so without the explicit reset m_providers
// and m_temp would go before studio.
Harness::~Harness() {
    if (!studio)
        return;
    studio.reset(); // first: its tasks end while the doubles and files still exist
    // Leaves the keyring as it was found.
    KeychainStore store{KeychainManager(service)};
    for (const AIProvider provider : AIProvider::allCases()) {
        // An exception must not leave a destructor, and one failed removal must not stop the rest.
        try {
            store.remove(provider);
        } catch (...) {
        }
    }
}

Studio& Harness::make(std::function<void(StudioSetup&)> adjust) {
    StudioSetup setup;
    setup.api = m_providers[AIProvider::openai];
    // The raw pointer is taken before the move empties ownedRecorder. It is valid only while the
    // Studio keeps that object; the doubles below follow the same pattern.
    auto ownedRecorder = std::make_unique<FakeRecorder>(audioDirectory());
    recorder = ownedRecorder.get();
    setup.capture = std::move(ownedRecorder);
    setup.destination = [log = target]() -> std::unique_ptr<InsertionTarget> {
        ++log->captured;
        if (!log->present)
            return nullptr;
        return std::make_unique<FakeTarget>(log);
    };
    setup.keychain = KeychainManager(service);
    setup.directory = dataDirectory();
    setup.showPanel = true;
    auto ownedKeys = std::make_unique<FakeKeys>();
    keys = ownedKeys.get();
    setup.keys = std::move(ownedKeys);
    auto ownedLogin = std::make_unique<FakeLogin>();
    login = ownedLogin.get();
    setup.loginItem = std::move(ownedLogin);
    auto ownedPermissions = std::make_unique<FakePermissions>();
    permissions = ownedPermissions.get();
    setup.permissions = std::move(ownedPermissions);
    auto ownedFeedback = std::make_unique<FakeFeedback>();
    feedback = ownedFeedback.get();
    setup.feedback = std::move(ownedFeedback);
    setup.panel = [log = panel](Studio&) { return std::make_unique<FakePanel>(log); };
    auto ownedClock = std::make_unique<ManualClock>();
    clock = ownedClock.get();
    setup.clock = std::move(ownedClock);
    auto ownedStore =
        std::make_unique<FlakyKeyStore>(std::make_unique<KeychainStore>(setup.keychain));
    keyStore = ownedStore.get();
    setup.keyStore = std::move(ownedStore);
    // Captures this, so the Harness must outlive the Studio.
    setup.clients = [this](AIProvider provider, const Preferences&) {
        return m_providers[provider];
    };
    // Runs after the defaults are in place, so a test can replace any of them.
    if (adjust)
        adjust(setup);
    studio = std::make_unique<Studio>(std::move(setup));
    return *studio;
}

void Harness::writeDataFile(const QString& name, const QByteArray& bytes) const {
    QDir().mkpath(dataDirectory());
    QFile file(dataFile(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QByteArray Harness::readDataFile(const QString& name) const {
    QFile file(dataFile(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Harness::audioFiles() const {
    return QDir(audioDirectory()).entryList(QDir::Files);
}

void Harness::connect(AIProvider provider) {
    studio->verify(QStringLiteral("sk-") + provider.rawValue(), provider, false);
}

void Harness::change(const std::function<void(Preferences&)>& edit) {
    Preferences prefs = studio->prefs();
    edit(prefs);
    studio->setPrefs(prefs);
}

void Harness::record(double seconds) {
    studio->startRecording();
    // Recorder and clock are separate doubles and must advance together. The recording is left
    // running for the caller to finish.
    recorder->time = seconds;
    clock->advance(seconds);
}
