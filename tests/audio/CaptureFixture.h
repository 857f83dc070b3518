/*
 * Builds a recorder under chosen environment variables and lets a test look into its folder. The
 * constructor makes the directories, sets both variables through scoped objects and creates the
 * recorder while they are in force; on return the old environment is back, so one fixture does not
 * affect the next.
 */
#pragma once

#include "platform/linux/audio/AudioCapture.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// A recorder whose folder lives in a fresh temporary directory. AudioCapture reads
// XDG_RUNTIME_DIR and TMPDIR when it is built: they point at "run" and "tmp" in there.
struct CaptureFixture {
    enum class Runtime { Private, Unset, Empty, Relative };

    // Declared before the recorder, so it is destroyed after it and the folder outlives its user.
    QTemporaryDir temp;
    std::unique_ptr<AudioCapture> capture;

    explicit CaptureFixture(Runtime runtime = Runtime::Private) {
        QDir(temp.path()).mkdir(QStringLiteral("tmp"));
        // Access for the owner alone (0700), as the XDG specification demands of a runtime
        // directory.
        QDir(temp.path())
            .mkdir(QStringLiteral("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const Variable tmp("TMPDIR", QFile::encodeName(temp.filePath(QStringLiteral("tmp"))));
        // No value means the variable is unset, which is a different case from Empty, where it is
        // set to "".
        std::optional<QByteArray> runtimeDir;
        if (runtime == Runtime::Private)
            runtimeDir = QFile::encodeName(temp.filePath(QStringLiteral("run")));
        else if (runtime == Runtime::Empty)
            runtimeDir = QByteArray("");
        else if (runtime == Runtime::Relative)
            runtimeDir = QByteArray("run");
        const Variable run("XDG_RUNTIME_DIR", runtimeDir);
        capture = std::make_unique<AudioCapture>();
    }

    QString folder() const { return capture->directory(); }

    // Hidden and System make dot files, sockets and broken links show up as leftovers too. A
    // folder that does not exist gives an empty list.
    QStringList files() const {
        return QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot);
    }

private:
    // Sets or unsets an environment variable for its lifetime.
    class Variable {
    public:
        // The old value is kept only if there was one, so the destructor unsets a variable that
        // was not set before.
        Variable(const char* name, const std::optional<QByteArray>& value) : m_name(name) {
            if (qEnvironmentVariableIsSet(name))
                m_previous = qgetenv(name);
            set(value);
        }
        ~Variable() { set(m_previous); }
        Variable(const Variable&) = delete;
        Variable& operator=(const Variable&) = delete;

    private:
        void set(const std::optional<QByteArray>& value) const {
            if (value)
                qputenv(m_name, *value);
            else
                qunsetenv(m_name);
        }

        // Holds just the pointer, so the name must outlive the object; string literals do.
        const char* m_name;
        std::optional<QByteArray> m_previous;
    };
};
