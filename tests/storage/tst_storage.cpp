/*
 * Checks how HistoryStorage writes and reads its JSON files on a real file system: their modes,
 * their round trip, and what is left after a failure. Each test row gets its own temporary
 * directory, prepares files in it with the raw helpers, calls save or read, and then inspects the
 * disk independently of the storage. Failures are provoked through the kernel, with a umask, a
 * file-size limit or a directory closed to new entries. Those settings outlive a function call, so
 * guard objects hold them and put them back at the end of their scope. The size-limit guard also
 * takes a signal handler, which lets a test look at the half-written file.
 */
#include "HistoryStorage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QString settings = QStringLiteral("settings.json");
const QString history = QStringLiteral("history.json");

// A path that cannot be examined gives -1, which equals no expected mode. The mask keeps the
// setuid, setgid and sticky bits too, so a comparison with 0600 also fails if one of those is set.
int modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// A file that cannot be opened and an empty file both give an empty array. Where the difference
// matters, the test checks for existence as well.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check in here returns from this helper, not from the calling test. The file is closed
// on return, so the caller can change its mode or read it at once.
void writeRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Builds equal preferences on each call: the tests save one copy and compare what they read with
// another.
Preferences sample() {
    Preferences prefs = Preferences::withLanguages({"cs-CZ"});
    prefs.style = Style::email;
    prefs.speechProvider = AIProvider::deepgram;
    // 0.55 has no exact binary form, so the round trip shows whether enough digits are written.
    prefs.doubleTapInterval = 0.55;
    prefs.deepgramLanguage = QStringLiteral("cs");
    Term term(QStringLiteral("Parlino"), QStringLiteral("par lino"));
    // A fixed id, whatever the constructor chose, keeps the terms of two calls equal.
    term.id = QUuid(QStringLiteral("6A1B8F0E-3C55-4F7B-9D2A-6E7C1B2D3F40"));
    prefs.terms = {term};
    prefs.rules.insert(QStringLiteral("org.gnome.TextEditor"), Style::casual);
    return prefs;
}

// Files whose names are left over from an interrupted atomic write.
QStringList strayFiles(const QString& directory, const QString& keep) {
    // Hidden files are listed too, because a temporary file may have a name that starts with a
    // dot.
    QStringList names = QDir(directory).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(keep);
    return names;
}

// Restores a file-size limit and the previous SIGXFSZ action when it goes out of scope. A write
// past the limit fails with EFBIG after the handler has run (SIG_IGN: at once).
class FileSizeLimit {
public:
    // The handler is installed before the limit is lowered, because the default action of SIGXFSZ
    // ends the process. The limit holds for all regular files the process writes, so the guard
    // belongs around the save alone.
    explicit FileSizeLimit(rlim_t bytes, void (*handler)(int) = SIG_IGN) {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        struct sigaction action {};
        action.sa_handler = handler;
        ::sigaction(SIGXFSZ, &action, &m_handler);
        // Only the soft limit changes. The hard limit stays as it was, so the destructor can raise
        // the soft one again without privileges.
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is lifted first, so that no write can meet the old signal action while the small
    // limit still holds.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        ::sigaction(SIGXFSZ, &m_handler, nullptr);
    }

private:
    rlimit m_previous{};
    struct sigaction m_handler {};
};

class Umask {
public:
    // The system call sets the new mask and returns the old one, so one call does both. The mask
    // belongs to the whole process, including files the test itself creates in this scope.
    explicit Umask(mode_t mask) : m_previous(::umask(mask)) {}
    ~Umask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

// The modes of the files this process holds open inside one directory, taken by a SIGXFSZ
// handler: the moment a write passes the file-size limit, the file being written is open.
// Only async-signal-safe calls in the handler.
namespace openFiles {

// The handler cannot allocate memory, so the path and the results sit in fixed arrays that exist
// before the signal arrives.
char directory[PATH_MAX]; // with a trailing slash
std::size_t directoryLength = 0;
int modes[8];
// A type that a signal handler may write and the interrupted code may read.
volatile sig_atomic_t count = 0;

// Must run before the limit is lowered, on a directory that exists. The path is made canonical
// because the links under /proc name the real location, so a symbolic link in the temporary path
// would prevent a match. The trailing slash keeps /tmp/ab from matching a file in /tmp/abc.
void watch(const QString& path) {
    const QByteArray native = QFile::encodeName(QFileInfo(path).canonicalFilePath() + '/');
    directoryLength = std::min(std::size_t(native.size()), sizeof directory - 1);
    std::memcpy(directory, native.constData(), directoryLength);
    count = 0;
}

// Walks the descriptor numbers one by one, since listing /proc/self/fd with opendir could allocate
// memory. It can run once per refused write; later runs append until the array is full.
void record(int) {
    for (int fd = 0; fd < 1024 && count < int(std::size(modes)); ++fd) {
        // The prefix is 14 characters long, so the digits start at index 14. The rest of the array
        // is zero and ends the string.
        char link[32] = "/proc/self/fd/";
        const int digits = fd < 10 ? 1 : fd < 100 ? 2 : fd < 1000 ? 3 : 4;
        // Writes the digits from the last to the first, as the printf family is not
        // async-signal-safe. For descriptor 37 there are 2 digits: 7 goes to index 15, then 3 to
        // index 14.
        for (int rest = fd, at = 14 + digits - 1; at >= 14; rest /= 10, --at)
            link[at] = char('0' + rest % 10);

        char target[PATH_MAX];
        const ssize_t size = ::readlink(link, target, sizeof target);
        // The link text has no terminating zero, so its length decides what may be compared. A
        // closed descriptor gives -1, and the signed cast lets that count as too short instead of
        // as a huge number.
        if (size < ssize_t(directoryLength) || std::memcmp(target, directory, directoryLength) != 0)
            continue;
        struct stat info {};
        // Asks the descriptor and not the path, so a temporary file that has no name, or has been
        // renamed, still reports its mode.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // The slot is filled before the count is raised, so the count covers finished entries.
        const int next = count;
        modes[next] = int(info.st_mode & 07777);
        count = next + 1;
    }
}

} // namespace openFiles

// Makes a directory refuse new entries: by its mode, or, for a process that permissions do not
// stop (root), by the file system's immutable flag. Undone when it goes out of scope.
class ClosedDirectory {
public:
    // Tries the mode first and probes its effect, because root may still create files in a
    // directory of mode 0500. The immutable flag is the second attempt and can fail as well, so
    // the caller has to ask refusesNewFiles() before relying on the guard.
    explicit ClosedDirectory(QString path) : m_path(std::move(path)) {
        ::chmod(native(), 0500);
        if (refusesNewFiles())
            return;
        const int fd = ::open(native(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            // The current flags are read first and one bit is added, so the other attributes of
            // the directory stay as they are.
            flags |= FS_IMMUTABLE_FL;
            // Remembers whether the flag was really set, so that the destructor clears it in that
            // case alone.
            m_immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            ::close(fd);
    }
    // The flag has to go before the mode: chmod fails on an immutable directory. Without both
    // steps the temporary directory could not be deleted afterwards.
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

    // Attempts a real creation instead of reading the mode, which says nothing about root or the
    // immutable flag. Any failure to open counts as a refusal, and a probe that was created is
    // removed again.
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
    // The encoded path is kept in a member because the returned pointer refers to its bytes. The
    // pointer holds until the next call.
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
    // Qt Test calls this before each test function and again for each data row, so no row sees
    // files of another.
    void init() {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
    }
    // Runs after a failed or skipped test too. Guards local to the test have ended by then, so a
    // closed directory is open again when the tree is deleted.
    void cleanup() { m_root.reset(); }

    void defaultDirectoryFollowsXdgDataHome() {
        const QByteArray previous = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(root()));
        const QString directory = HistoryStorage::defaultDirectory();
        // Put back before the comparison, because a failed QCOMPARE leaves the function at once.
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

    // Only explicit modes keep the files private, whatever the umask takes away or lets through.
    static void umasks() {
        QTest::addColumn<int>("mask");
        // Nothing is taken away here, so a file created with the usual 0666 would be open to
        // everyone.
        QTest::newRow("umask 0000") << 0000;
        QTest::newRow("umask 0022") << 0022;
        // Takes write permission from the owner as well: a file requested as 0600 is created as
        // 0400, and a directory requested as 0700 as 0500. The expected modes then need a change
        // of mode after creation.
        QTest::newRow("umask 0277") << 0277;
    }

    void firstSaveCreatesPrivateDirectoryAndFile_data() { umasks(); }
    void firstSaveCreatesPrivateDirectoryAndFile() {
        QFETCH(int, mask);
        // Two levels are missing, which shows that a parent created on the way is private too.
        const QString directory = root() + "/data/com.kestrune.Parlino";
        const HistoryStorage storage(directory);
        QVERIFY(!QFileInfo::exists(root() + "/data"));
        {
            // The inner scope limits the mask to the two saves, so the checks below run under the
            // normal one.
            const Umask umask(mask);
            storage.save(sample(), settings);
            storage.save(sample(), settings); // replacing keeps the mode too
        }
        QCOMPARE(modeOf(root() + "/data"), 0700);
        QCOMPARE(modeOf(directory), 0700);
        QCOMPARE(modeOf(directory + '/' + settings), 0600);
        QVERIFY(!contents(directory + '/' + settings).contains('\n')); // compact
        QCOMPARE(strayFiles(directory, settings), QStringList());
        QCOMPARE(storage.read<Preferences>(settings), sample());
    }

    void existingDirectoryIsNarrowedButNotItsParent() {
        // A temporary directory starts as 0700. It is widened first, or a save that narrowed the
        // parent would go unnoticed.
        QVERIFY(::chmod(QFile::encodeName(root()).constData(), 0755) == 0);
        const QString directory = root() + "/data";
        QVERIFY(QDir(root()).mkdir("data"));
        // Set separately because the umask may cut the mode that mkdir gives.
        QVERIFY(::chmod(QFile::encodeName(directory).constData(), 0777) == 0);
        HistoryStorage(directory).save(QList<Entry>(), history);
        QCOMPARE(modeOf(directory), 0700);
        QCOMPARE(modeOf(root()), 0755);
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
        // This date needs 16 significant digits. Written with 15 it would come back as
        // 1000000000.12346 and the entries would differ.
        entries[1].date = 1e9 + 0.123456;
        storage.save(entries, history);
        QCOMPARE(storage.read<QList<Entry>>(history), entries);
    }

    void emptyArrayIsAnEmptyHistory() {
        writeRaw(root() + '/' + history, "[]");
        // An existing file with an empty list gives a value holding no entries, unlike a missing
        // file, which gives no value.
        QCOMPARE(HistoryStorage(root()).read<QList<Entry>>(history), QList<Entry>());
    }

    // The content column also selects the setup: three of its texts are names of situations that
    // the test body builds, and the others are written to the file as they stand.
    void readFailuresKeepTheirKind_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("decoding"); // otherwise a file error
        // Ends just before the value of the style. Each row that uses it adds that value and the
        // closing brackets, so the style is the one thing that can be wrong.
        const QByteArray entry = R"({"id":"8F4E1C2A-0000-4000-8000-000000000001","date":1.5,)"
                                 R"("original":"a","output":"b","duration":2,"style":)";
        QTest::newRow("empty file") << QByteArray() << true;
        QTest::newRow("corrupt JSON") << QByteArray("[{\"id\":") << true;
        QTest::newRow("object, not a list") << QByteArray("{}") << true;
        // The name differs from a known style in its capital letter, so the match has to respect
        // case.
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
            // Opening a path that leads through a plain file fails with a different error than a
            // missing file does, and must not be taken for an absent history.
            directory = root() + "/plain";
        } else {
            writeRaw(path, content);
        }
        if (content == "mode 000") {
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0) == 0);
            if (QFile file(path); file.open(QIODevice::ReadOnly))
                QSKIP("permission bits do not stop this process (root)");
        }

        // Exceptions of other types are not caught here, so Qt Test reports them as failures.
        try {
            HistoryStorage(directory).read<QList<Entry>>(history);
            QFAIL("read succeeded");
        } catch (const DecodingError&) {
            QVERIFY(decoding);
        } catch (const FileError& error) {
            QVERIFY2(!decoding, error.what());
        }
    }

    // Only a regular file of a sane size is read: a FIFO would block the start for good, a
    // device or a huge file would fill the memory. The refusal is a file error, like any other
    // file that cannot be read, and leaves the file as it was.
    void onlyPlainFilesOfASaneSizeAreRead_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("refused");
        // The caps are inclusive: 1048576 bytes of settings are read and 1048577 are refused, and
        // the history rows test the same edge at 67108864 bytes.
        const qint64 megabyte = 1024 * 1024;
        QTest::newRow("settings: FIFO") << settings << "fifo" << 0LL << true;
        QTest::newRow("history: FIFO") << history << "fifo" << 0LL << true;
        QTest::newRow("history: link to a device") << history << "device" << 0LL << true;
        QTest::newRow("settings: 1 MB") << settings << "file" << megabyte << false;
        QTest::newRow("settings: above 1 MB") << settings << "file" << megabyte + 1 << true;
        QTest::newRow("history: 64 MB") << history << "file" << 64 * megabyte << false;
        QTest::newRow("history: above 64 MB") << history << "file" << 64 * megabyte + 1 << true;
    }
    void onlyPlainFilesOfASaneSizeAreRead() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(qint64, size);
        QFETCH(bool, refused);
        const QString path = root() + '/' + name;
        const QByteArray native = QFile::encodeName(path);
        if (kind == "fifo") {
            QVERIFY(::mkfifo(native.constData(), 0600) == 0);
        } else if (kind == "device") {
            // Reading this device gives no bytes, which would be a decoding error like the empty
            // file. A file error therefore shows that the kind of file was checked.
            QVERIFY(QFile::link("/dev/null", path));
        } else {
            // Valid JSON padded with white space to the exact size.
            QByteArray bytes = name == settings ? Json::encode(sample()) : QByteArray("[]");
            // JSON allows white space after the value, so the content stays valid and the size
            // alone decides.
            bytes.append(QByteArray(size - bytes.size(), ' '));
            writeRaw(path, bytes);
        }

        const HistoryStorage storage(root());
        try {
            if (name == settings)
                QCOMPARE(storage.read<Preferences>(name), sample());
            else
                QCOMPARE(storage.read<QList<Entry>>(name), QList<Entry>());
            // Reached when the read returned and its value matched; for a refused row that is the
            // failure.
            QVERIFY2(!refused, "read succeeded");
        } catch (const FileError& error) {
            QVERIFY2(refused, error.what());
        }
        struct stat info {};
        // lstat looks at the name itself without following a link. The FIFO must still be a FIFO,
        // and the plain file must have kept its size.
        QVERIFY(::lstat(native.constData(), &info) == 0);
        if (kind == "fifo")
            QVERIFY(S_ISFIFO(info.st_mode));
        else if (kind == "file")
            QCOMPARE(qint64(info.st_size), size);
    }

    void saveAboveTheSizeCapFailsAndKeepsTheOldFile() {
        const HistoryStorage storage(root());
        storage.save(sample(), settings);
        const QByteArray before = contents(root() + '/' + settings);
        Preferences huge = sample();
        huge.custom = QString(1024 * 1024, 'x'); // would not be read back
        QVERIFY_THROWS_EXCEPTION(FileError, storage.save(huge, settings));
        QCOMPARE(contents(root() + '/' + settings), before);
        QCOMPARE(strayFiles(root(), settings), QStringList());
    }

    // Settings of a newer version: the keys this version does not know survive a save as they
    // were, the known ones keep their form, and a known one that was cleared stays cleared.
    void keysOfANewerVersionSurviveASave() {
        // Gives the whole file text, with two places that vary. The test compares bytes, so the
        // text has the form a save writes: compact, with the keys in alphabetical order. A key
        // added here has to go in its sorted place.
        const auto file = [](const char* gmail, const char* sound) {
            return QByteArray(R"({"aiNotes":null,"appearance":"system","custom":"",)"
                              R"("dictationLimits":{"minutes":30,"warn":true},)"
                              R"("futureModes":["a",1,null],"gmail":)") +
                   gmail +
                   R"(,"history":true,"hold":true,"keyCode":49,"language":"en",)"
                   R"("modifiers":2048,"onboarded":false,"rules":{"com.apple.mail":"email",)"
                   R"("com.microsoft.VSCode":"coding","com.openai.chat":"standard",)"
                   R"("com.todesktop.230313mzl4w4u92":"coding"},"shortcutName":"Alt+Space",)" +
                   sound +
                   R"("speechModel":"gpt-transcribe","style":"standard","terms":[],)"
                   R"("textModel":"gpt-4.1-mini","zoom":1.5})";
        };
        const QString path = root() + '/' + settings;
        // The sound setting is passed as a complete pair with its comma, so that the expected text
        // can omit the key altogether.
        writeRaw(path, file("false", R"("soundFeedback":true,)"));

        const HistoryStorage storage(root());
        Preferences prefs = storage.read<Preferences>(settings).value();
        QCOMPARE(prefs.soundFeedback, true);
        prefs.gmail = true;
        // A cleared setting is left out of the file, not written as null, and the old value on
        // disk must not return with the unknown keys. The null of an unknown key stays.
        prefs.soundFeedback.reset();
        storage.save(prefs, settings);
        QCOMPARE(contents(path), file("true", ""));
    }

    void nonFiniteNumberFailsAndKeepsTheOldFile_data() {
        QTest::addColumn<double>("interval");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    }
    // JSON has no number for NaN or infinity. The save has to report an encoding error, not a file
    // error, and leave the directory as it was.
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

    // The file system refuses the new content part-way, as a full disk would. While it was being
    // written, the new content was in a file nobody else could read, even when the file it
    // replaces had been opened to others.
    void interruptedWriteIsPrivateAndKeepsTheOldFile_data() {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("oldMode"); // 0: no old file
        QTest::newRow("first write, umask 0000") << 0000 << 0;
        QTest::newRow("first write, umask 0022") << 0022 << 0;
        QTest::newRow("first write, umask 0277") << 0277 << 0;
        QTest::newRow("old file 0600, umask 0022") << 0022 << 0600;
        QTest::newRow("old file 0644, umask 0022") << 0022 << 0644;
    }
    void interruptedWriteIsPrivateAndKeepsTheOldFile() {
        QFETCH(int, mask);
        QFETCH(int, oldMode);
        QVERIFY(::chmod(QFile::encodeName(root()).constData(), 0700) == 0);
        const HistoryStorage storage(root());
        const QString path = root() + '/' + history;
        if (oldMode != 0) {
            storage.save(QList<Entry>{Entry("a", "A.", Style::raw, 1)}, history);
            // The mode is widened after the save, because the save itself sets 0600.
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(oldMode)) == 0);
        }
        const QByteArray before = contents(path);

        // The 50 entries hold 20000 characters of text, far above the limit of the old size plus
        // 16 bytes. Without an old file the limit is 16 bytes.
        QList<Entry> longer;
        for (int i = 0; i < 50; ++i)
            longer.append(Entry(QString(200, 'x'), QString(200, 'y'), Style::standard, i));
        openFiles::watch(root());
        {
            const Umask umask(mask);
            const FileSizeLimit limit(before.size() + 16, &openFiles::record);
            QVERIFY_THROWS_EXCEPTION(FileError, storage.save(longer, history));
        }
        // Without a recorded file the loop below would check nothing and pass.
        QVERIFY(openFiles::count > 0);
        // Compared as octal text, so a failure shows the mode in its usual form.
        for (int i = 0; i < openFiles::count; ++i)
            QCOMPARE(QString::number(openFiles::modes[i], 8), "600");
        // Checked apart from the content, because a missing file and an empty one read the same
        // through contents().
        QCOMPARE(QFileInfo::exists(path), oldMode != 0);
        QCOMPARE(contents(path), before);
        QCOMPARE(strayFiles(root(), history), QStringList());
    }

    void unwritableDirectoryKeepsTheOldFile() {
        const QString directory = root() + "/closed";
        const HistoryStorage storage(directory);
        // This save also creates the directory, so it has to come before the directory is closed.
        storage.save(sample(), settings);
        const QByteArray before = contents(directory + '/' + settings);

        const ClosedDirectory closed(directory);
        if (!closed.refusesNewFiles())
            QSKIP("neither permissions nor the immutable flag stop this process here");
        Preferences changed = sample();
        changed.gmail = true;
        // The old file itself can still be written in a closed directory, so overwriting it in
        // place would succeed. The error shows that a save needs a new file beside it.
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
        // The file that stands in the way must not be replaced or removed.
        QCOMPARE(contents(root() + "/plain"), QByteArray("x"));
    }
};

QTEST_GUILESS_MAIN(StorageTest)
#include "tst_storage.moc"
