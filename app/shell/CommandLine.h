#pragma once

#include <QCommandLineParser>
#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <optional>

// parlino [--toggle | --start | --stop | --cancel | --status | --help | --version]. A verb talks
// to the running instance and ends: 0 when it acted, 1 with the reason on stderr when it could
// not, 2 for arguments it does not understand.
class CommandLine {
public:
    CommandLine();

    // Whether the arguments ask for a command rather than the application itself, told before
    // any application object exists: a command needs no display.
    static bool isCommand(int argc, char** argv);

    // Reads the arguments (the application's, after Qt took its own). A value is the exit
    // code to end with at once: help, version, or an error, each already printed.
    std::optional<int> parse(const QStringList& arguments);
    // Carries out the verb against the running instance, starting one for --toggle and
    // --start; the exit code.
    int execute();

    struct Verb;

private:
    int talk(const QDBusConnection& bus, const Verb& verb);
    QString text(const char* english, const char* czech) const;

    QString m_language;
    QCommandLineParser m_parser;
    QString m_verb;
};
