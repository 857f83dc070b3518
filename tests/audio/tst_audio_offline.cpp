// The recorder with no sound server reachable (PULSE_SERVER points at nothing): refusals, the
// folder and its sweep, the level scale.
#include "AudioDirectory.h"
#include "CaptureFixture.h"

#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>

namespace {

const QString uuid = QStringLiteral("0F6B6C3E-5A4D-4E8B-9C2F-7D1E3A5B8C90");

mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

void touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class AudioOfflineTest : public QObject {
    Q_OBJECT

private slots:
    void startWithoutSoundServer() {
        CaptureFixture f;
        f.capture->clearOrphans();
        QVERIFY(!f.capture->authorized());
        try {
            f.capture->start();
            QFAIL("start() succeeded without a sound server");
        } catch (const CaptureError& error) {
            QVERIFY2(error.detail().startsWith(QLatin1String("No sound server")),
                     qPrintable(error.detail()));
        }
        QVERIFY(!f.capture->isRecording());
        QCOMPARE(f.capture->currentTime(), 0.0);
        QCOMPARE(f.capture->level(), 0.0);
        QVERIFY(f.files().isEmpty());
        QVERIFY(!f.capture->end());
        f.capture->cancel();
    }

    void folderIsCreatedPrivate() {
        CaptureFixture f;
        QCOMPARE(f.folder(), f.temp.filePath(QStringLiteral("com.kestrune.Parlino.audio")));
        QVERIFY(!QFileInfo::exists(f.folder()));
        f.capture->clearOrphans();
        QCOMPARE(modeOf(f.folder()), mode_t(0700));
        f.capture->clearOrphans(); // an existing, empty folder is fine
        QVERIFY(f.files().isEmpty());
    }

    void missingParentsAreCreated() {
        QTemporaryDir temp;
        const QString folder = temp.filePath(QStringLiteral("a/b/audio"));
        AudioDirectory::prepare(folder);
        QCOMPARE(modeOf(folder), mode_t(0700));
    }

    void openFolderIsNarrowed() {
        CaptureFixture f;
        QVERIFY(QDir().mkdir(f.folder()));
        QCOMPARE(::chmod(QFile::encodeName(f.folder()).constData(), 0755), 0);
        f.capture->clearOrphans();
        QCOMPARE(modeOf(f.folder()), mode_t(0700));
    }

    void foreignFolderIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a folder") << "link";
        QTest::newRow("plain file") << "file";
        QTest::newRow("another user's folder") << "foreign";
    }

    void foreignFolderIsRefused() {
        QFETCH(QString, kind);
        CaptureFixture f;
        const QByteArray folder = QFile::encodeName(f.folder());
        const QString elsewhere = f.temp.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkdir(elsewhere));
        touch(elsewhere + '/' + uuid + ".m4a");
        const mode_t elsewhereMode = modeOf(elsewhere);
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(elsewhere, f.folder()));
        } else if (kind == QLatin1String("file")) {
            touch(f.folder());
        } else {
            if (::geteuid() != 0)
                QSKIP("giving a folder to another user needs root");
            QVERIFY(QDir().mkdir(f.folder()));
            QCOMPARE(::chown(folder.constData(), 65534, 65534), 0);
        }
        QVERIFY_THROWS_EXCEPTION(FileError, f.capture->clearOrphans());
        QVERIFY(QFileInfo::exists(elsewhere + '/' + uuid + ".m4a"));
        QCOMPARE(modeOf(elsewhere), elsewhereMode);
    }

    void sweep_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("recording") << uuid + ".m4a" << true;
        QTest::newRow("lower-case UUID") << uuid.toLower() + ".m4a" << true;
        QTest::newRow("nil UUID") << "00000000-0000-0000-0000-000000000000.m4a" << true;
        QTest::newRow("other name") << "notes.m4a" << false;
        QTest::newRow("other extension") << uuid + ".wav" << false;
        QTest::newRow("extension in other case") << uuid + ".M4A" << false;
        QTest::newRow("no extension") << uuid << false;
        QTest::newRow("two extensions") << uuid + ".m4a.m4a" << false;
        QTest::newRow("braced UUID") << "{" + uuid + "}.m4a" << false;
        QTest::newRow("UUID without hyphens") << QString(uuid).remove('-') + ".m4a" << false;
        QTest::newRow("hidden") << ".m4a" << false;
    }

    void sweep() {
        QFETCH(QString, name);
        QFETCH(bool, deleted);
        CaptureFixture f;
        f.capture->clearOrphans();
        const QString bystander = QStringLiteral("settings.json");
        touch(QDir(f.folder()).filePath(name));
        touch(QDir(f.folder()).filePath(bystander));
        f.capture->clearOrphans();
        QCOMPARE(QFileInfo::exists(QDir(f.folder()).filePath(name)), !deleted);
        QVERIFY(QFileInfo::exists(QDir(f.folder()).filePath(bystander)));
    }

    void sweepRemovesLinksNotTargets() {
        CaptureFixture f;
        f.capture->clearOrphans();
        const QString target = f.temp.filePath(QStringLiteral("keep.m4a"));
        touch(target);
        QVERIFY(QFile::link(target, QDir(f.folder()).filePath(uuid + ".m4a")));
        QVERIFY(QDir(f.folder()).mkdir(uuid.toLower() + ".m4a"));
        f.capture->clearOrphans();
        QVERIFY(f.files().isEmpty());
        QVERIFY(QFileInfo::exists(target));
    }

    void levelForPower_data() {
        QTest::addColumn<double>("decibels");
        QTest::addColumn<double>("level");
        const double infinity = std::numeric_limits<double>::infinity();
        QTest::newRow("floor") << -54.0 << 0.0;
        QTest::newRow("below the floor") << -80.0 << 0.0;
        QTest::newRow("silence") << -infinity << 0.0;
        QTest::newRow("not a number") << std::nan("") << 0.0;
        QTest::newRow("middle") << -27.0 << 0.5;
        QTest::newRow("full scale") << 0.0 << 1.0;
        QTest::newRow("above full scale") << 3.0 << 1.0;
        QTest::newRow("infinite") << infinity << 1.0;
    }

    void levelForPower() {
        QFETCH(double, decibels);
        QFETCH(double, level);
        QCOMPARE(AudioCapture::levelForPower(decibels), level);
    }
};

QTEST_GUILESS_MAIN(AudioOfflineTest)
#include "tst_audio_offline.moc"
