// Recording from a virtual microphone on a private PulseAudio (scripts/with-pulse): speech played
// into the sink "vsink" is what the default source hears. A second microphone "vmic2", hearing
// only the sink "vsink2", is loaded by the cases that choose an input.
#include "CaptureFixture.h"
#include "MediaProbe.h"

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMediaDevices>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>
#include <optional>

namespace {

// AAC frames are 1024 samples (43 ms at 24 kHz); the file must not be longer or shorter than the
// audio counted by a frame's worth.
constexpr double durationTolerance = 0.03;

// A failed check returns from this helper only: the test is marked as failed, but the calling case
// runs on.
void checkAudioFile(const QString& file, double duration) {
    const MediaProbe probe = MediaProbe::of(file);
    QVERIFY2(probe.format.contains(QLatin1String("m4a")), qPrintable(probe.format));
    // Brands are four characters long, so the trailing space belongs to the value.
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

// Runs pactl with the arguments; returns what it printed, nothing when it failed.
std::optional<QByteArray> pactl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    // A pactl that cannot be started ends here as well, because waitForFinished() then returns
    // false.
    if (!process.waitForFinished() || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// Asks Qt for the current inputs on each call. Qt learns of a new or removed device with some
// delay, so callers poll this with QTRY_VERIFY.
bool listed(const QByteArray& id) {
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    return std::any_of(inputs.cbegin(), inputs.cend(),
                       [&id](const QAudioDevice& device) { return device.id() == id; });
}

// Plays the file into the sink and waits until it is over.
bool play(const QString& sink, const QString& file) {
    QProcess paplay;
    paplay.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, file});
    return paplay.waitForFinished() && paplay.exitStatus() == QProcess::NormalExit &&
           paplay.exitCode() == 0;
}

} // namespace

// The speech and noise files are made once and shared by the cases, while each case builds its own
// CaptureFixture and so its own folder. The extra microphones belong to the running case and are
// unloaded after it.
class AudioCaptureTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_speech;
    QString m_sentence;
    QString m_word;
    QString m_noise;
    QList<int> m_modules; // loaded by the running case; cleanup() unloads them

    // pactl prints the index of the new module, e.g. "23" and a line break, which is kept for
    // unloading. ok stays false when pactl failed or printed no number.
    bool load(const QStringList& arguments) {
        const auto printed = pactl(QStringList{"load-module"} + arguments);
        bool ok = false;
        const int index = printed ? printed->trimmed().toInt(&ok) : -1;
        if (ok)
            m_modules << index;
        return ok;
    }

    // Unloads in reverse order, so the source that listens to a sink's monitor goes before the
    // sink. The list is empty afterwards, which makes a second call harmless.
    void unloadAll() {
        while (!m_modules.isEmpty())
            pactl({"unload-module", QString::number(m_modules.takeLast())});
    }

private slots:
    void initTestCase() {
        // Without the private server the cases would load modules into, and record from, whatever
        // sound server the session has. A failure in here skips all cases.
        QVERIFY2(qEnvironmentVariableIsSet("PULSE_SERVER"), "run under scripts/with-pulse");
        m_sentence = m_speech.filePath(QStringLiteral("sentence.wav"));
        QProcess espeak;
        espeak.start(QStringLiteral("espeak-ng"),
                     {"-w", m_sentence, "Please send the quarterly report to the whole team."});
        QVERIFY(espeak.waitForFinished());
        QCOMPARE(espeak.exitCode(), 0);
        m_word = m_speech.filePath(QStringLiteral("word.wav"));
        espeak.start(QStringLiteral("espeak-ng"), {"-w", m_word, "Microphone."});
        QVERIFY(espeak.waitForFinished());
        QCOMPARE(espeak.exitCode(), 0);
        // Noise keeps the encoder at its bit rate all along; speech and silence take less.
        m_noise = m_speech.filePath(QStringLiteral("noise.wav"));
        QProcess sox;
        // Ten seconds outlast the recording of a little over two seconds in bitRate().
        sox.start(QStringLiteral("sox"), {"-n", "-r", "48000", "-c", "1", m_noise, "synth", "10",
                                          "pinknoise", "vol", "0.3"});
        QVERIFY(sox.waitForFinished());
        QCOMPARE(sox.exitCode(), 0);
    }

    // Qt Test runs this after failed cases too, so a check that returns early leaves no modules to
    // the next case.
    void cleanup() { unloadAll(); }

    // Without a recording, end() hands over nothing and cancel() has no effect.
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
        // Also makes the folder ready: start() throws a FileError when the folder is missing, as
        // failedStartLeavesNoFile() checks.
        f.capture->clearOrphans();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(f.capture->start(QString()));
        QVERIFY(f.capture->isRecording());
        // The first recording's file is made once the encoder module has loaded; what was heard
        // meanwhile must still be in it (its length is checked below).
        QTRY_COMPARE(f.files().size(), 1);
        const QStringList files = f.files();
        static const QRegularExpression name(
            QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.m4a$"));
        QVERIFY2(name.match(files.first()).hasMatch(), qPrintable(files.first()));

        // The sink plays digital silence before the speech.
        QTRY_VERIFY(f.capture->currentTime() > 0.3);
        // Exactly 0 is expected, since digital silence has no noise floor.
        QCOMPARE(f.capture->level(), 0.0);

        QProcess play;
        play.start(QStringLiteral("paplay"), {"--device=vsink", m_sentence});
        double loudest = 0;
        // Samples the level about every 20 ms while the sentence plays. waitForFinished() runs no
        // event loop, so pending events are handled by hand.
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
        // Read before the clock. The other way round, audio arriving between the two reads could
        // make the recording look longer than the elapsed time. After 4 s, more than 3.75 s must
        // have been recorded.
        const double recorded = f.capture->currentTime();
        const double elapsed = clock.elapsed() / 1000.0;
        QVERIFY2(recorded <= elapsed && recorded > elapsed - 0.25,
                 qPrintable(QStringLiteral("%1 s in %2 s").arg(recorded).arg(elapsed)));

        const auto recording = f.capture->end();
        QVERIFY(recording);
        QVERIFY(!f.capture->isRecording());
        QCOMPARE(f.capture->currentTime(), 0.0);
        QCOMPARE(f.capture->level(), 0.0);
        // The name seen while recording is also the final one.
        QCOMPARE(recording->file, QDir(f.folder()).filePath(files.first()));
        // end() may still add audio that was on its way, but less than 0.1 s of it.
        QVERIFY(recording->duration >= recorded);
        QVERIFY(recording->duration < recorded + 0.1);
        checkAudioFile(recording->file, recording->duration);

        double maxVolume = 0;
        const QString complaints = MediaProbe::decode(recording->file, &maxVolume);
        QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
        QVERIFY2(maxVolume > -20, qPrintable(QString::number(maxVolume)));
    }

    // Uploads stay small: 48 kbit/s is plenty for speech.
    void bitRate() {
        CaptureFixture f;
        f.capture->clearOrphans();
        QProcess noise;
        noise.start(QStringLiteral("paplay"), {"--device=vsink", m_noise});
        QVERIFY(f.capture->start(QString()));
        // Waits until the noise is heard, then records two more seconds, so that the noise
        // outweighs the silence at the start.
        QTRY_VERIFY(f.capture->level() > 0);
        const double heard = f.capture->currentTime();
        QTRY_VERIFY(f.capture->currentTime() > heard + 2);
        const auto recording = f.capture->end();
        // The player still has several seconds of noise left, which would otherwise sound on.
        noise.kill();
        noise.waitForFinished();
        QVERIFY(recording);
        // The silence before the noise reached the microphone lowers the average a little.
        const int bitRate = MediaProbe::of(recording->file).bitRate;
        // Accepts 38400 to 57600 bit/s.
        QVERIFY2(bitRate > 48000 * 0.8 && bitRate < 48000 * 1.2,
                 qPrintable(QString::number(bitRate)));
    }

    void chosenInput_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("unplugged"); // vmic2 is unloaded before the recording starts
        QTest::addColumn<QString>("sink");   // where the word is played
        QTest::addColumn<bool>("used");      // what start() returns
        QTest::addColumn<bool>("heard");
        QTest::newRow("chosen microphone hears its sink")
            << "vmic2" << false << "vsink2" << true << true;
        QTest::newRow("default microphone does not hear it")
            << QString() << false << "vsink2" << true << false;
        // start() returns false here although it records: the result tells whether the chosen
        // input was used, not whether recording began. The word therefore goes to "vsink", which
        // the default microphone hears.
        QTest::newRow("chosen microphone gone: the default records")
            << "vmic2" << true << "vsink" << false << true;
    }

    void chosenInput() {
        QFETCH(QString, input);
        QFETCH(bool, unplugged);
        QFETCH(QString, sink);
        QFETCH(bool, used);
        QFETCH(bool, heard);

        // The sink must exist first, because the source names its monitor as master. The remapping
        // presents that monitor as a microphone of its own.
        QVERIFY(load({"module-null-sink", "sink_name=vsink2", "rate=48000", "channels=1"}));
        QVERIFY(load({"module-remap-source", "source_name=vmic2", "master=vsink2.monitor"}));
        QTRY_VERIFY(listed("vmic2"));
        if (unplugged) {
            unloadAll();
            // Recording must not start before Qt has dropped the device, or the case would not
            // test a missing input.
            QTRY_VERIFY(!listed("vmic2"));
        }

        CaptureFixture f;
        f.capture->clearOrphans();
        QCOMPARE(f.capture->start(input), used);
        QVERIFY(f.capture->isRecording());
        QTRY_VERIFY(f.capture->currentTime() > 0.2);
        QVERIFY(play(sink, m_word));
        // What the device delivers after the player has finished holds the word's end.
        const double played = f.capture->currentTime();
        QTRY_VERIFY(f.capture->currentTime() > played + 0.3);
        QVERIFY(f.capture->isRecording());
        const auto recording = f.capture->end();
        QVERIFY(recording);

        double maxVolume = 0;
        const QString complaints = MediaProbe::decode(recording->file, &maxVolume);
        QVERIFY2(complaints.isEmpty(), qPrintable(complaints));
        // The limits lie far apart, so a faint word fails both ways. Pure silence is decoded as
        // -1000 and passes the second one.
        if (heard)
            QVERIFY2(maxVolume > -20, qPrintable(QString::number(maxVolume)));
        else
            QVERIFY2(maxVolume < -60, qPrintable(QString::number(maxVolume)));
    }

    // Stops without waiting for any audio: even then a file must exist that ffprobe recognises as
    // M4A, with a duration below 0.1 s.
    void endRightAfterStart() {
        CaptureFixture f;
        f.capture->clearOrphans();
        f.capture->start(QString());
        const auto recording = f.capture->end();
        QVERIFY(recording);
        QVERIFY(QFileInfo::exists(recording->file));
        QVERIFY(recording->duration >= 0 && recording->duration < 0.1);
        QCOMPARE(MediaProbe::of(recording->file).brand, QStringLiteral("M4A "));
    }

    void secondStartIsRefused() {
        CaptureFixture f;
        f.capture->clearOrphans();
        f.capture->start(QString());
        const QStringList files = f.files();
        // The refusal must leave the running recording alone: it goes on, no second file appears,
        // and it can still be ended as usual.
        QVERIFY_THROWS_EXCEPTION(CaptureError, f.capture->start(QString()));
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
        f.capture->start(QString());
        QTRY_VERIFY(f.capture->currentTime() > 0.2);
        f.capture->cancel();
        QVERIFY(!f.capture->isRecording());
        QCOMPARE(f.capture->currentTime(), 0.0);
        QVERIFY(f.files().isEmpty());
        // A cancelled recording cannot be fetched afterwards.
        QVERIFY(!f.capture->end());

        // The recorder is ready for the next recording.
        f.capture->start(QString());
        QVERIFY(f.capture->isRecording());
        f.capture->cancel();
        QVERIFY(f.files().isEmpty());
    }

    void failedStartLeavesNoFile_data() {
        QTest::addColumn<bool>("prepared");
        QTest::addColumn<int>("mode");
        // The mode is not used in this row, because the folder is never made.
        QTest::newRow("folder missing") << false << 0;
        // Group and others may list and enter this folder, and start() has to refuse it.
        QTest::newRow("folder open to others") << true << 0755;
    }

    void failedStartLeavesNoFile() {
        QFETCH(bool, prepared);
        QFETCH(int, mode);
        CaptureFixture f;
        if (prepared) {
            // Makes the folder first so that there is something to chmod. In the other row start()
            // finds none and must not create it itself.
            f.capture->clearOrphans();
            QCOMPARE(::chmod(QFile::encodeName(f.folder()).constData(), mode_t(mode)), 0);
        }
        // Trouble with the folder is a FileError; CaptureError is what a second start during a
        // recording throws.
        QVERIFY_THROWS_EXCEPTION(FileError, f.capture->start(QString()));
        QVERIFY(!f.capture->isRecording());
        QVERIFY(f.files().isEmpty());
        QVERIFY(!f.capture->end());
    }
};

// Needs no display, yet provides the application object and event handling that the QTRY macros
// and Qt's device list depend on.
QTEST_GUILESS_MAIN(AudioCaptureTest)
#include "tst_audio_capture.moc"
