// The sound server goes away in the middle of a recording (scripts/with-pulse, then
// "pactl exit"). Its own executable: the server does not come back for later cases.
#include "CaptureFixture.h"
#include "MediaProbe.h"

#include <QProcess>
#include <QTest>

class AudioLostTest : public QObject {
    Q_OBJECT

private slots:
    void serverExitsWhileRecording() {
        QVERIFY2(qEnvironmentVariableIsSet("PULSE_SERVER"), "run under scripts/with-pulse");
        CaptureFixture f;
        f.capture->clearOrphans();
        f.capture->start(QString());
        QTRY_VERIFY(f.capture->currentTime() > 0.4);

        QCOMPARE(QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("exit")}), 0);
        QTRY_VERIFY(!f.capture->isRecording());
        QCOMPARE(f.capture->level(), 0.0);

        // What was recorded until then is handed over as usual.
        const double recorded = f.capture->currentTime();
        const auto recording = f.capture->end();
        QVERIFY(recording);
        QCOMPARE(recording->duration, recorded);
        const MediaProbe probe = MediaProbe::of(recording->file);
        QCOMPARE(probe.codec, QStringLiteral("aac"));
        QVERIFY2(qAbs(probe.duration - recorded) < 0.03,
                 qPrintable(
                     QStringLiteral("file %1 s, recorded %2 s").arg(probe.duration).arg(recorded)));

        // Without the server a new recording is refused and leaves nothing behind.
        QVERIFY_THROWS_EXCEPTION(CaptureError, f.capture->start(QString()));
        QVERIFY(!f.capture->isRecording());
        QCOMPARE(f.files(), QStringList{QFileInfo(recording->file).fileName()});
    }
};

QTEST_GUILESS_MAIN(AudioLostTest)
#include "tst_audio_lost.moc"
