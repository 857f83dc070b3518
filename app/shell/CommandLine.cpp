/*
 * Turns command-line options into D-Bus calls to a running Parlino and their outcome into an exit
 * code. The `verbs` table drives the option list, the early check of the raw arguments, the
 * parsing and the dispatch. `parse` stores the chosen verb, so it has to run before `execute`,
 * which looks the verb up again and hands it to `talk`. Wrong usage gives 2, a command that could
 * not be carried out gives 1, and success gives 0.
 */
#include "shell/CommandLine.h"

#include "shell/RemoteDictation.h"

#include "HistoryStorage.h"
#include "Localized.h"
#include "Preferences.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <cstdio>
#include <cstring>

struct CommandLine::Verb {
    const char* name;
    const char* method; // on the dictation interface; empty for --status
    bool launches;      // starts Parlino when none runs
    const char* english;
    const char* czech;
};

namespace {
using Verb = CommandLine::Verb;
// A new row is picked up by the loops below, but the usage message in `parse` names the options by
// hand and must be extended with it. The names carry no leading dashes.
constexpr Verb verbs[] = {
    {"toggle", "Toggle", true, "Start a dictation, or finish the one recording.",
     "Spustí diktát, nebo dokončí ten, který se nahrává."},
    {"start", "Start", true, "Start a dictation.", "Spustí diktát."},
    {"stop", "Stop", false, "Finish the recording and insert its text.",
     "Dokončí nahrávku a vloží její text."},
    {"cancel", "Cancel", false, "Cancel the dictation.", "Zruší diktát."},
    {"status", "", false,
     "Print the phase: idle, recording, transcribing, editing or reprocessing.",
     "Vypíše fázi: idle, recording, transcribing, editing nebo reprocessing."},
};

// The interface language of the settings, so that a command speaks as the application does.
QString settingsLanguage() {
    // A missing file gives an empty result and falls through to the same default as an exception,
    // so a command still works before any settings exist.
    try {
        if (const auto prefs = HistoryStorage(HistoryStorage::defaultDirectory())
                                   .read<Preferences>(QStringLiteral("settings.json")))
            return prefs->language;
    } catch (...) {
        // Unreadable settings: the default language, as the application falls back to.
    }
    return Preferences().language;
}

void print(FILE* stream, const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stream);
}
} // namespace

// The language is read once, before the body runs, because `text` needs it for the descriptions
// that the parser stores here.
CommandLine::CommandLine() : m_language(settingsLanguage()) {
    m_parser.setApplicationDescription(
        text("Dictation with AI speech providers. Without options it starts, or brings the "
             "running instance forward.",
             "Diktování s poskytovateli AI pro přepis řeči. Bez voleb se spustí, nebo přenese "
             "běžící instanci do popředí."));
    for (const Verb& verb : verbs)
        m_parser.addOption(
            QCommandLineOption(QString::fromLatin1(verb.name), text(verb.english, verb.czech)));
    m_parser.addHelpOption();
    m_parser.addVersionOption();
}

// Works on the raw arguments alone, so it needs neither a parser nor an application object. Only
// exact spellings count, at any position after the program name: `--start` matches, `--start=1`
// does not.
bool CommandLine::isCommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        for (const char* option : {"-h", "--help", "--help-all", "-v", "--version"})
            if (std::strcmp(argument, option) == 0)
                return true;
        for (const Verb& verb : verbs)
            if (std::strncmp(argument, "--", 2) == 0 && std::strcmp(argument + 2, verb.name) == 0)
                return true;
    }
    return false;
}

QString CommandLine::text(const char* english, const char* czech) const {
    return localized(m_language, english, czech);
}

// Returns an exit code when the run is over, or nothing when the caller should go on. The list
// must begin with the program name, which the parser skips. The parser's `parse` reports errors
// back, where its `process` would end the program itself.
std::optional<int> CommandLine::parse(const QStringList& arguments) {
    if (!m_parser.parse(arguments)) {
        print(stderr, m_parser.errorText());
        return 2;
    }
    if (m_parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(m_parser.helpText()), stdout);
        return 0;
    }
    if (m_parser.isSet(QStringLiteral("version"))) {
        print(stdout, QCoreApplication::applicationName() + QLatin1Char(' ') +
                          QCoreApplication::applicationVersion());
        return 0;
    }
    QStringList chosen;
    for (const Verb& verb : verbs)
        if (m_parser.isSet(QString::fromLatin1(verb.name)))
            chosen << QString::fromLatin1(verb.name);
    // Counts different verbs, not occurrences: `--start --start` leaves one entry and passes,
    // while `--start --stop` leaves two and is refused.
    if (chosen.size() > 1 || !m_parser.positionalArguments().isEmpty()) {
        print(stderr, text("Give one of --toggle, --start, --stop, --cancel or --status.",
                           "Zadejte jednu z voleb --toggle, --start, --stop, --cancel nebo "
                           "--status."));
        return 2;
    }
    if (!chosen.isEmpty())
        m_verb = chosen.constFirst();
    return std::nullopt;
}

int CommandLine::execute() {
    const Verb* verb = nullptr;
    for (const Verb& candidate : verbs)
        if (m_verb == QLatin1String(candidate.name))
            verb = &candidate;
    // Without a matching verb there is nothing to send, and that counts as success.
    if (!verb)
        return 0;
    return talk(QDBusConnection::sessionBus(), *verb);
}

int CommandLine::talk(const QDBusConnection& bus, const Verb& verb) {
    if (!bus.isConnected()) {
        print(stderr, text("There is no session bus to reach Parlino on.",
                           "Chybí sběrnice sezení, přes kterou by šlo Parlino oslovit."));
        return 1;
    }
    RemoteDictation remote(bus);
    // Stopping, cancelling or asking for the phase makes no sense without an instance, so these
    // end with 1. `--toggle` and `--start` launch one and then go on to the call below, since
    // launching alone starts no dictation.
    if (!remote.running()) {
        if (!verb.launches) {
            print(stderr, text("Parlino is not running.", "Parlino neběží."));
            return 1;
        }
        if (!remote.launch()) {
            print(stderr, text("Parlino could not be started.", "Parlino se nepodařilo spustit."));
            return 1;
        }
    }
    // An empty method marks the status query, which has to return a value. The phase is printed as
    // received, not translated, so its words stay the same in both languages.
    if (std::strlen(verb.method) == 0) {
        const std::optional<QString> phase = remote.phase();
        if (!phase) {
            print(stderr, text("Parlino did not answer.", "Parlino neodpovídá."));
            return 1;
        }
        print(stdout, *phase);
        return 0;
    }
    // The result is inverted: a value is the failure's text, and an empty optional means the call
    // succeeded.
    if (const std::optional<QString> failure = remote.call(QString::fromLatin1(verb.method))) {
        print(stderr, *failure);
        return 1;
    }
    return 0;
}
