#include "HistoryStorage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString settings = QStringLiteral("settings.json");
const QString history = QStringLiteral("history.json");

int modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

Preferences sample() {
    Preferences prefs = Preferences::withLanguages({"cs-CZ"});
    prefs.style = Style::email;
    prefs.speechProvider = AIProvider::deepgram;
    prefs.doubleTapInterval = 0.55;
    prefs.deepgramLanguage = QStringLiteral("cs");
    Term term(QStringLiteral("Parlino"), QStringLiteral("par lino"));
    term.id = QUuid(QStringLiteral("6A1B8F0E-3C55-4F7B-9D2A-6E7C1B2D3F40"));
    prefs.terms = {term};
    prefs.rules.insert(QStringLiteral("org.gnome.TextEditor"), Style::casual);
    return prefs;
}

// Files whose names are left over from an interrupted atomic write.
QStringList strayFiles(const QString& directory, const QString& keep) {
    QStringList names = QDir(directory).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(keep);
    return names;
}

// Restores a file-size limit and the default SIGXFSZ action when it goes out of scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        m_handler = std::signal(SIGXFSZ, SIG_IGN); // fail the write with EFBIG instead
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_previous{};
    void (*m_handler)(int) = SIG_DFL;
};

// Makes a directory refuse new entries: by its mode, or, for a process that permissions do not
// stop (root), by the file system's immutable flag. Undone when it goes out of scope.
class ClosedDirectory {
public:
    explicit ClosedDirectory(QString path) : m_path(std::move(path)) {
        ::chmod(native(), 0500);
        if (refusesNewFiles())
            return;
        const int fd = ::open(native(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            m_immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            ::close(fd);
    }
    ~ClosedDirectory() {
        if (m_immutable) {
            const int fd = ::open(native(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                ::close(fd);
        }
        ::chmod(native(), 0700);
    }

    bool refusesNewFiles() const {
        const QString probe = m_path + QStringLiteral("/probe");
        const int fd =
            ::open(QFile::encodeName(probe).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return true;
        ::close(fd);
        ::unlink(QFile::encodeName(probe).constData());
        return false;
    }

private:
    const char* native() {
        m_native = QFile::encodeName(m_path);
        return m_native.constData();
    }

    QString m_path;
    QByteArray m_native;
    bool m_immutable = false;
};

} // namespace

class StorageTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root;
    QString root() const { return m_root->path(); }

private slots:
    void init() {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
    }
    void cleanup() { m_root.reset(); }

    void defaultDirectoryFollowsXdgDataHome() {
        const QByteArray previous = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(root()));
        const QString directory = HistoryStorage::defaultDirectory();
        qputenv("XDG_DATA_HOME", previous);
        QCOMPARE(directory, root() + "/com.kestrune.Parlino");
    }

    void readOfMissingFileReturnsNothing_data() {
        QTest::addColumn<QString>("directory");
        QTest::newRow("file missing") << QString();
        QTest::newRow("directory missing") << QStringLiteral("not/there");
    }
    void readOfMissingFileReturnsNothing() {
        QFETCH(QString, directory);
        const QString path = directory.isEmpty() ? root() : root() + '/' + directory;
        const HistoryStorage storage(path);
        QCOMPARE(storage.directory(), path);
        QCOMPARE(storage.read<Preferences>(settings), std::nullopt);
        QCOMPARE(storage.read<QList<Entry>>(history), std::nullopt);
        QVERIFY(QDir(root()).isEmpty()); // nothing created
    }

    void firstSaveCreatesPrivateDirectoryAndFile() {
        // With no umask at all, only explicit modes keep the files private.
        const mode_t previousMask = ::umask(0);
        const QString directory = root() + "/data/com.kestrune.Parlino";
        const HistoryStorage storage(directory);
        QVERIFY(!QFileInfo::exists(root() + "/data"));
        storage.save(sample(), settings);
        ::umask(previousMask);

        QCOMPARE(modeOf(root() + "/data"), 0700);
        QCOMPARE(modeOf(directory), 0700);
        QCOMPARE(modeOf(directory + '/' + settings), 0600);
        QVERIFY(!contents(directory + '/' + settings).contains('\n')); // compact
        QCOMPARE(strayFiles(directory, settings), QStringList());
    }

    void existingDirectoryKeepsItsMode() {
        QVERIFY(QFile::setPermissions(root(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadGroup |
                                                  QFile::ExeGroup));
        HistoryStorage(root()).save(QList<Entry>(), history);
        QCOMPARE(modeOf(root()), 0750);
    }

    void saveNarrowsAWidenedFileMode() {
        const HistoryStorage storage(root());
        storage.save(QList<Entry>(), history);
        QVERIFY(::chmod(QFile::encodeName(root() + '/' + history).constData(), 0644) == 0);
        const QList<Entry> entries{Entry("hello", "Hello.", Style::standard, 1.5)};
        storage.save(entries, history);
        QCOMPARE(modeOf(root() + '/' + history), 0600);
        QCOMPARE(storage.read<QList<Entry>>(history), entries);
    }

    void savedRecordsReadBackEqual() {
        const HistoryStorage storage(root());
        const Preferences prefs = sample();
        storage.save(prefs, settings);
        QCOMPARE(storage.read<Preferences>(settings), prefs);

        QList<Entry> entries{Entry("one", "One.", Style::raw, 0.25),
                             Entry("dva", "Dva.", Style::custom, 12.125)};
        entries[1].date = 1e9 + 0.123456;
        storage.save(entries, history);
        QCOMPARE(storage.read<QList<Entry>>(history), entries);
    }

    void emptyArrayIsAnEmptyHistory() {
        writeRaw(root() + '/' + history, "[]");
        QCOMPARE(HistoryStorage(root()).read<QList<Entry>>(history), QList<Entry>());
    }

    void readFailuresKeepTheirKind_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("decoding"); // otherwise a file error
        const QByteArray entry = R"({"id":"8F4E1C2A-0000-4000-8000-000000000001","date":1.5,)"
                                 R"("original":"a","output":"b","duration":2,"style":)";
        QTest::newRow("empty file") << QByteArray() << true;
        QTest::newRow("corrupt JSON") << QByteArray("[{\"id\":") << true;
        QTest::newRow("object, not a list") << QByteArray("{}") << true;
        QTest::newRow("unknown style") << QByteArray("[" + entry + "\"Raw\"}]") << true;
        QTest::newRow("wrong type") << QByteArray("[" + entry + "7}]") << true;
        QTest::newRow("unreadable file") << QByteArray("mode 000") << false;
        QTest::newRow("name is a directory") << QByteArray("directory") << false;
        QTest::newRow("directory is a file") << QByteArray("parent file") << false;
    }
    void readFailuresKeepTheirKind() {
        QFETCH(QByteArray, content);
        QFETCH(bool, decoding);
        QString directory = root();
        const QString path = root() + '/' + history;
        if (content == "directory") {
            QVERIFY(QDir(root()).mkdir(history));
        } else if (content == "parent file") {
            writeRaw(root() + "/plain", "x");
            directory = root() + "/plain";
        } else {
            writeRaw(path, content);
        }
        if (content == "mode 000") {
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0) == 0);
            if (QFile file(path); file.open(QIODevice::ReadOnly))
                QSKIP("permission bits do not stop this process (root)");
        }

        try {
            HistoryStorage(directory).read<QList<Entry>>(history);
            QFAIL("read succeeded");
        } catch (const DecodingError&) {
            QVERIFY(decoding);
        } catch (const FileError& error) {
            QVERIFY2(!decoding, error.what());
        }
    }

    void nonFiniteNumberFailsAndKeepsTheOldFile_data() {
        QTest::addColumn<double>("interval");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    }
    void nonFiniteNumberFailsAndKeepsTheOldFile() {
        QFETCH(double, interval);
        const HistoryStorage storage(root());
        storage.save(sample(), settings);
        const QByteArray before = contents(root() + '/' + settings);

        Preferences prefs = sample();
        prefs.doubleTapInterval = interval;
        QVERIFY_THROWS_EXCEPTION(EncodingError, storage.save(prefs, settings));
        QCOMPARE(contents(root() + '/' + settings), before);
        QCOMPARE(strayFiles(root(), settings), QStringList());
    }

    void failedWriteKeepsTheOldFile() {
        const HistoryStorage storage(root());
        storage.save(QList<Entry>{Entry("a", "A.", Style::raw, 1)}, history);
        const QByteArray before = contents(root() + '/' + history);

        // The file system refuses the new content part-way, as a full disk would.
        QList<Entry> longer;
        for (int i = 0; i < 50; ++i)
            longer.append(Entry(QString(200, 'x'), QString(200, 'y'), Style::standard, i));
        {
            const FileSizeLimit limit(before.size() + 16);
            QVERIFY_THROWS_EXCEPTION(FileError, storage.save(longer, history));
        }
        QCOMPARE(contents(root() + '/' + history), before);
        QCOMPARE(strayFiles(root(), history), QStringList());
    }

    void unwritableDirectoryKeepsTheOldFile() {
        const QString directory = root() + "/closed";
        const HistoryStorage storage(directory);
        storage.save(sample(), settings);
        const QByteArray before = contents(directory + '/' + settings);

        const ClosedDirectory closed(directory);
        if (!closed.refusesNewFiles())
            QSKIP("neither permissions nor the immutable flag stop this process here");
        Preferences changed = sample();
        changed.gmail = true;
        QVERIFY_THROWS_EXCEPTION(FileError, storage.save(changed, settings));
        QCOMPARE(contents(directory + '/' + settings), before);
        QCOMPARE(storage.read<Preferences>(settings), sample());
    }

    void directoryThatCannotBeCreatedFails_data() {
        QTest::addColumn<QString>("directory");
        QTest::newRow("a file stands in its place") << QStringLiteral("plain");
        QTest::newRow("a parent is a file") << QStringLiteral("plain/data");
    }
    void directoryThatCannotBeCreatedFails() {
        QFETCH(QString, directory);
        writeRaw(root() + "/plain", "x");
        QVERIFY_THROWS_EXCEPTION(FileError,
                                 HistoryStorage(root() + '/' + directory).save(sample(), settings));
        QCOMPARE(contents(root() + "/plain"), QByteArray("x"));
    }
};

QTEST_GUILESS_MAIN(StorageTest)
#include "tst_storage.moc"
