// What needs no sound server (PULSE_SERVER points at nothing): refusals, the folder and its
// sweep, the level scale, the encoder on its own.
#include "CaptureFixture.h"
#include "MediaProbe.h"
#include "platform/linux/audio/AacEncoder.h"
#include "platform/linux/audio/AudioDirectory.h"

#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The sweep rows are variations of this one name: a UUID with hyphens and no braces, in upper
// case.
const QString uuid = QStringLiteral("0F6B6C3E-5A4D-4E8B-9C2F-7D1E3A5B8C90");

// lstat() looks at the path itself, so a link reports its own mode and not its target's. The mask
// keeps the setuid, setgid and sticky bits as well, so a folder with 01700 would not pass for
// 0700. A path that cannot be read gives 0, which fails a comparison with 0700.
mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Makes an empty file, or empties an existing one. A failing QVERIFY returns from this helper
// only: the failure is recorded, but the calling test runs on.
void touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

// Tests that need a folder build a fixture or a temp folder of their own, so they can run in any
// order or singly.
class AudioOfflineTest : public QObject {
    Q_OBJECT

private slots:
    void startWithoutSoundServer_data() {
        QTest::addColumn<QString>("input");
        QTest::newRow("default input") << QString();
        QTest::newRow("chosen input") << QStringLiteral("vmic");
    }

    void startWithoutSoundServer() {
        QFETCH(QString, input);
        CaptureFixture f;
        // Makes the folder first, so that a missing one cannot be the reason start() fails.
        f.capture->clearOrphans();
        QVERIFY(!f.capture->authorized());
        try {
            f.capture->start(input);
            QFAIL("start() succeeded without a sound server");
        } catch (const CaptureError& error) {
            // Only the beginning is compared; the detail may go on with particulars.
            QVERIFY2(error.detail().startsWith(QLatin1String("No sound server")),
                     qPrintable(error.detail()));
        }
        // A refused start leaves no trace: no running time, no level and no file. end() then has
        // nothing to hand over, and cancel() must still be callable.
        QVERIFY(!f.capture->isRecording());
        QCOMPARE(f.capture->currentTime(), 0.0);
        QCOMPARE(f.capture->level(), 0.0);
        QVERIFY(f.files().isEmpty());
        QVERIFY(!f.capture->end());
        f.capture->cancel();
    }

    // Per user: in the session's own runtime folder, or, in the temp folder every user shares,
    // under a name with the user id, so that one user's folder never stands in another's way.
    void folderIsCreatedPrivate_data() {
        QTest::addColumn<CaptureFixture::Runtime>("runtime");
        QTest::addColumn<QString>("name");
        const QString shared = QStringLiteral("tmp/com.kestrune.Parlino.audio-%1").arg(::geteuid());
        QTest::newRow("runtime folder")
            << CaptureFixture::Runtime::Private << QStringLiteral("run/com.kestrune.Parlino.audio");
        // An unset, empty or relative runtime folder counts as none, and all three lead to the
        // same name in the temp folder. For user id 1000 that is
        // tmp/com.kestrune.Parlino.audio-1000.
        QTest::newRow("no runtime folder") << CaptureFixture::Runtime::Unset << shared;
        QTest::newRow("empty runtime folder") << CaptureFixture::Runtime::Empty << shared;
        QTest::newRow("relative runtime folder") << CaptureFixture::Runtime::Relative << shared;
    }
    void folderIsCreatedPrivate() {
        QFETCH(CaptureFixture::Runtime, runtime);
        QFETCH(QString, name);
        CaptureFixture f(runtime);
        QCOMPARE(f.folder(), f.temp.filePath(name));
        // Constructing the capture creates nothing on disk; the first clearOrphans() does.
        QVERIFY(!QFileInfo::exists(f.folder()));
        f.capture->clearOrphans();
        QCOMPARE(modeOf(f.folder()), mode_t(0700));
        f.capture->clearOrphans(); // an existing, empty folder is fine
        QVERIFY(f.files().isEmpty());
    }

    void missingParentsAreCreated() {
        QTemporaryDir temp;
        // Neither "a" nor "a/b" exists yet, so prepare() has to make the whole chain. Only the
        // mode of the last folder is checked.
        const QString folder = temp.filePath(QStringLiteral("a/b/audio"));
        AudioDirectory::prepare(folder);
        QCOMPARE(modeOf(folder), mode_t(0700));
    }

    void openFolderIsNarrowed() {
        CaptureFixture f;
        QVERIFY(QDir().mkdir(f.folder()));
        // The mode is set explicitly because the one mkdir() gives depends on the umask. The sweep
        // must then take 0755 down to 0700.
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

    // The folder "elsewhere" holds a file with a recording's name, which a sweep would delete. If
    // clearOrphans() followed the link before refusing it, that file would vanish or the folder's
    // mode would change, and the last two checks would catch it.
    void foreignFolderIsRefused() {
        QFETCH(QString, kind);
        CaptureFixture f(CaptureFixture::Runtime::Unset); // in the temp folder others can write to
        const QByteArray folder = QFile::encodeName(f.folder());
        const QString elsewhere = f.temp.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkdir(elsewhere));
        touch(elsewhere + '/' + uuid + ".m4a");
        // Remembered rather than assumed, as it depends on the umask.
        const mode_t elsewhereMode = modeOf(elsewhere);
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(elsewhere, f.folder()));
        } else if (kind == QLatin1String("file")) {
            touch(f.folder());
        } else {
            // Only this row is skipped for an ordinary user; the link and the plain file are still
            // tested.
            if (::geteuid() != 0)
                QSKIP("giving a folder to another user needs root");
            QVERIFY(QDir().mkdir(f.folder()));
            QCOMPARE(::chown(folder.constData(), 65534, 65534), 0);
        }
        QVERIFY_THROWS_EXCEPTION(FileError, f.capture->clearOrphans());
        QVERIFY(QFileInfo::exists(elsewhere + '/' + uuid + ".m4a"));
        QCOMPARE(modeOf(elsewhere), elsewhereMode);
    }

    // A file is swept only if its whole name is a hyphenated UUID, in either case, followed by
    // ".m4a" in lower case. The kept rows each miss that rule in one respect, so loosening the
    // match would delete something that is not a recording.
    void sweep_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("recording") << uuid + ".m4a" << true;
        QTest::newRow("lower-case UUID") << uuid.toLower() + ".m4a" << true;
        // Well-formed, so it goes too. A parser that reports failure by returning the nil UUID
        // cannot tell this name from a bad one.
        QTest::newRow("nil UUID") << "00000000-0000-0000-0000-000000000000.m4a" << true;
        QTest::newRow("other name") << "notes.m4a" << false;
        QTest::newRow("other extension") << uuid + ".wav" << false;
        QTest::newRow("extension in other case") << uuid + ".M4A" << false;
        QTest::newRow("no extension") << uuid << false;
        // Taking off the last extension leaves a UUID with ".m4a" still behind it, which is not a
        // UUID.
        QTest::newRow("two extensions") << uuid + ".m4a.m4a" << false;
        QTest::newRow("braced UUID") << "{" + uuid + "}.m4a" << false;
        QTest::newRow("UUID without hyphens") << QString(uuid).remove('-') + ".m4a" << false;
        QTest::newRow("hidden") << ".m4a" << false;
    }

    void sweep() {
        QFETCH(QString, name);
        QFETCH(bool, deleted);
        CaptureFixture f;
        // The first call makes the folder the files are put in; the second, below, is the sweep
        // under test.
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
        // A folder can bear a recording's name as well. The lower-case spelling keeps it apart
        // from the link, which already has the upper-case one.
        QVERIFY(QDir(f.folder()).mkdir(uuid.toLower() + ".m4a"));
        f.capture->clearOrphans();
        QVERIFY(f.files().isEmpty());
        QVERIFY(QFileInfo::exists(target));
    }

    // The output is 24 kHz mono throughout, so the rows cover resampling, mixing down and neither.
    // The odd lengths leave the last AAC frame of 1024 samples partly filled: 24500 samples are 23
    // full frames and 948 more, and 300 do not fill even one.
    void encoderConvertsInput_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("frames");
        QTest::newRow("as recorded") << 24000 << 1 << 24000 + 500;
        QTest::newRow("48 kHz stereo") << 48000 << 2 << 72000;
        QTest::newRow("44.1 kHz mono") << 44100 << 1 << 22050 + 7;
        QTest::newRow("shorter than a frame") << 24000 << 1 << 300;
    }

    void encoderConvertsInput() {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, frames);
        QTemporaryDir temp;
        const QString file = temp.filePath(QStringLiteral("tone.m4a"));
        // Interleaved samples. The integer division i / channels gives both samples of a stereo
        // frame the same time, so the channels are equal and cannot cancel out when mixed to mono.
        std::vector<std::int16_t> samples(std::size_t(frames) * std::size_t(channels));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] =
                std::int16_t(10000 * std::sin(2 * M_PI * 440 * double(i / channels) / rate));
        {
            // The inner scope destroys the encoder before the file is probed.
            AacEncoder encoder(file, rate, channels);
            // Blocks of odd sizes, as a device delivers them.
            const std::size_t block = std::size_t(channels) * 1111;
            // A block is 1111 whole frames, so a stereo pair is never split between two writes.
            // The last block is what remains: 24500 frames make 22 blocks and a rest of 58.
            for (std::size_t at = 0; at < samples.size(); at += block)
                encoder.write(std::span(samples).subspan(at, std::min(block, samples.size() - at)));
            encoder.finish();
        }
        const MediaProbe probe = MediaProbe::of(file);
        QCOMPARE(probe.codec, QStringLiteral("aac"));
        QCOMPARE(probe.sampleRate, 24000);
        QCOMPARE(probe.channels, 1);
        // The length must be that of the input, without the padding of the last frame. For 300
        // frames at 24 kHz that is 12.5 ms, while a full AAC frame would last 42.7 ms and miss the
        // 10 ms tolerance.
        const double duration = double(frames) / rate;
        QVERIFY2(
            qAbs(probe.duration - duration) < 0.01,
            qPrintable(QStringLiteral("%1 s instead of %2 s").arg(probe.duration).arg(duration)));
        double maxVolume = 0;
        const QString complaints = MediaProbe::decode(file, &maxVolume);
        QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
        // A peak of 10000 out of 32768 is about -10.3 dB, so the tone may lose less than 2 dB on
        // its way through the encoder.
        QVERIFY2(maxVolume > -12, qPrintable(QString::number(maxVolume)));
    }

    // The refusal comes from the constructor, before any samples are written, since the parent
    // folder does not exist.
    void encoderCannotCreateFile() {
        QVERIFY_THROWS_EXCEPTION(
            CaptureError, AacEncoder(QStringLiteral("/nonexistent/parlino/a.m4a"), 24000, 1));
    }

    // The expected levels lie on the line (decibels + 54) / 54, held between 0 and 1: -27 gives 27
    // / 54 = 0.5. Not-a-number needs its own row because its comparisons are false, so it can slip
    // through a plain clamp.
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
