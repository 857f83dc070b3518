#pragma once

#include <QDBusConnection>
#include <QString>

#include <optional>

// The running instance's dictation, as a command (parlino --start …) reaches it over the session
// bus. Blocking calls: the command has nothing else to do meanwhile.
class RemoteDictation {
public:
    explicit RemoteDictation(const QDBusConnection& bus);

    bool running() const;
    // Starts Parlino from this executable; true once it owns its name.
    bool launch();
    // Calls the method; the error's message when it failed, nothing when it succeeded.
    std::optional<QString> call(const QString& method);
    // The phase's raw value; nothing when it could not be read.
    std::optional<QString> phase();

private:
    QDBusConnection m_bus;
};
