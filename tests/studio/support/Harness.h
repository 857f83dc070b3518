#pragma once
// A controller wired to doubles, on its own temporary data directory.

#include "Doubles.h"
#include "studio/Studio.h"

#include <QHash>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class Harness {
public:
    Harness();
    ~Harness();

    // Builds the controller; files written before this call are what it finds on disk.
    Studio& make(std::function<void(StudioSetup&)> adjust = {});
    Studio* operator->() { return studio.get(); }

    QString dataDirectory() const { return m_temp.path() + QStringLiteral("/data"); }
    QString audioDirectory() const { return m_temp.path() + QStringLiteral("/audio"); }
    QString dataFile(const QString& name) const { return dataDirectory() + '/' + name; }
    void writeDataFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readDataFile(const QString& name) const;
    QStringList audioFiles() const;

    ScriptedProvider& provider(AIProvider provider) { return *m_providers[provider]; }
    // Verifies a key for the provider (its scripted answer: every model of the provider).
    void connect(AIProvider provider = AIProvider::openai);
    // Changes the settings as a view would.
    void change(const std::function<void(Preferences&)>& edit);
    // Starts a recording as the record button does and lets it run for `seconds`.
    void record(double seconds = 1);

    ManualClock* clock = nullptr;
    FakeRecorder* recorder = nullptr;
    FakeKeys* keys = nullptr;
    FakeLogin* login = nullptr;
    FakeFeedback* feedback = nullptr;
    FakePermissions* permissions = nullptr;
    FlakyKeyStore* keyStore = nullptr;
    std::shared_ptr<TargetLog> target = std::make_shared<TargetLog>();
    std::shared_ptr<PanelLog> panel = std::make_shared<PanelLog>();
    std::unique_ptr<Studio> studio;
    // The keyring service of this run, so runs never see each other's keys.
    const QString service;

private:
    QTemporaryDir m_temp;
    QHash<AIProvider, std::shared_ptr<ScriptedProvider>> m_providers;
};
