// Recording from a virtual microphone on a private PulseAudio (scripts/with-pulse): speech played
// into the sink "vsink" is what the default source hears.
#include "CaptureFixture.h"
#include "MediaProbe.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

namespace {

// AAC frames are 1024 samples (43 ms at 24 kHz); the file must not be longer or shorter than the
// audio counted by a frame's worth.
constexpr double durationTolerance = 0.03;

void checkAudioFile(const QString& file, double duration) {
    const MediaProbe probe = MediaProbe::of(file);
    QVERIFY2(probe.format.contains(QLatin1String("m4a")), qPrintable(probe.format));
    QCOMPARE(probe.brand, QStringLiteral("M4A "));
    QCOMPARE(probe.audioStreams, 1);
    QCOMPARE(probe.codec, QStringLiteral("aac"));
    QCOMPARE(probe.profile, QStringLiteral("LC"));
    QCOMPARE(probe.sampleRate, 24000);
    QCOMPARE(probe.channels, 1);
    QVERIFY2(
        qAbs(probe.duration - duration) <= durationTolerance,
        qPrintable(QStringLiteral("file %1 s, recorded %2 s").arg(probe.duration).arg(duration)));
}

} // namespace

class AudioCaptureTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_speech;
    QString m_sentence;

private slots:
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("PULSE_SERVER"), "run under scripts/with-pulse");
        m_sentence = m_speech.filePath(QStringLiteral("sentence.wav"));
        QProcess espeak;
        espeak.start(QStringLiteral("espeak-ng"),
                     {"-w", m_sentence, "Please send the quarterly report to the whole team."});
        QVERIFY(espeak.waitForFinished());
        QCOMPARE(espeak.exitCode(), 0);
    }

    void idle() {
        CaptureFixture f;
        QVERIFY(f.capture->authorized());
        QVERIFY(!f.capture->isRecording());
        QCOMPARE(f.capture->currentTime(), 0.0);
        QCOMPARE(f.capture->level(), 0.0);
        QVERIFY(!f.capture->end());
        f.capture->cancel();
        QVERIFY(!f.capture->isRecording());
    }

    void recordsSpeech() {
        CaptureFixture f;
        f.capture->clearOrphans();
        QElapsedTimer clock;
        clock.start();
        f.capture->start();
        QVERIFY(f.capture->isRecording());
        const QStringList files = f.files();
        QCOMPARE(files.size(), 1);
        static const QRegularExpression name(
            QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.m4a$"));
        QVERIFY2(name.match(files.first()).hasMatch(), qPrintable(files.first()));

        // The sink plays digital silence before the speech.
        QTRY_VERIFY(f.capture->currentTime() > 0.3);
        QCOMPARE(f.capture->level(), 0.0);

        QProcess play;
        play.start(QStringLiteral("paplay"), {"--device=vsink", m_sentence});
        double loudest = 0;
        while (play.state() != QProcess::NotRunning) {
            loudest = qMax(loudest, f.capture->level());
            play.waitForFinished(20);
            QCoreApplication::processEvents();
        }
        QCOMPARE(play.exitCode(), 0);
        QVERIFY2(loudest > 0.5, qPrintable(QString::number(loudest)));
        QTRY_COMPARE_WITH_TIMEOUT(f.capture->level(), 0.0, 3000);

        // Recorded audio keeps pace with the clock.
        QVERIFY(f.capture->isRecording());
        const double recorded = f.capture->currentTime();
        const double elapsed = clock.elapsed() / 1000.0;
        QVERIFY2(recorded <= elapsed && recorded > elapsed - 0.25,
                 qPrintable(QStringLiteral("%1 s in %2 s").arg(recorded).arg(elapsed)));

        const auto recording = f.capture->end();
        QVERIFY(recording);
        QVERIFY(!f.capture->isRecording());
        QCOMPARE(f.capture->currentTime(), 0.0);
        QCOMPARE(f.capture->level(), 0.0);
        QCOMPARE(recording->file, QDir(f.folder()).filePath(files.first()));
        QVERIFY(recording->duration >= recorded);
        QVERIFY(recording->duration < recorded + 0.1);
        checkAudioFile(recording->file, recording->duration);

        double maxVolume = 0;
        const QString complaints = MediaProbe::decode(recording->file, &maxVolume);
        QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
        QVERIFY2(maxVolume > -20, qPrintable(QString::number(maxVolume)));
    }

    void endRightAfterStart() {
        CaptureFixture f;
        f.capture->clearOrphans();
        f.capture->start();
        const auto recording = f.capture->end();
        QVERIFY(recording);
        QVERIFY(QFileInfo::exists(recording->file));
        QVERIFY(recording->duration >= 0 && recording->duration < 0.1);
        QCOMPARE(MediaProbe::of(recording->file).brand, QStringLiteral("M4A "));
    }

    void secondStartIsRefused() {
        CaptureFixture f;
        f.capture->clearOrphans();
        f.capture->start();
        const QStringList files = f.files();
        QVERIFY_THROWS_EXCEPTION(CaptureError, f.capture->start());
        QVERIFY(f.capture->isRecording());
        QCOMPARE(f.files(), files);

        QTRY_VERIFY(f.capture->currentTime() > 0.3);
        const auto recording = f.capture->end();
        QVERIFY(recording);
        QCOMPARE(QFileInfo(recording->file).fileName(), files.first());
        checkAudioFile(recording->file, recording->duration);
    }

    void cancelDeletesTheFile() {
        CaptureFixture f;
        f.capture->clearOrphans();
        f.capture->start();
        QTRY_VERIFY(f.capture->currentTime() > 0.2);
        f.capture->cancel();
        QVERIFY(!f.capture->isRecording());
        QCOMPARE(f.capture->currentTime(), 0.0);
        QVERIFY(f.files().isEmpty());
        QVERIFY(!f.capture->end());

        // The recorder is ready for the next recording.
        f.capture->start();
        QVERIFY(f.capture->isRecording());
        f.capture->cancel();
        QVERIFY(f.files().isEmpty());
    }

    void failedStartLeavesNoFile_data() {
        QTest::addColumn<bool>("prepared");
        QTest::addColumn<int>("mode");
        QTest::newRow("folder missing") << false << 0;
        QTest::newRow("folder open to others") << true << 0755;
    }

    void failedStartLeavesNoFile() {
        QFETCH(bool, prepared);
        QFETCH(int, mode);
        CaptureFixture f;
        if (prepared) {
            f.capture->clearOrphans();
            QCOMPARE(::chmod(QFile::encodeName(f.folder()).constData(), mode_t(mode)), 0);
        }
        QVERIFY_THROWS_EXCEPTION(FileError, f.capture->start());
        QVERIFY(!f.capture->isRecording());
        QVERIFY(f.files().isEmpty());
        QVERIFY(!f.capture->end());
    }
};

QTEST_GUILESS_MAIN(AudioCaptureTest)
#include "tst_audio_capture.moc"
