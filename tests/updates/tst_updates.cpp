// The updater against a release host on 127.0.0.1 over HTTPS, trusted through a certificate
// authority made for this run: which configurations make a channel, what a check finds and
// says, and that a download is installed only when it is exactly the signed file.
#include "TaskRunner.h"
#include "TestCrypto.h"
#include "UpdateServer.h"

#include "platform/linux/update/SignedUpdates.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// Qt Test keeps table columns as QVariant values, so a type used with addColumn and QFETCH must be
// a known meta-type. The macro specialises a global template and has to stand outside the unnamed
// namespace.
Q_DECLARE_METATYPE(UpdateFailure)
Q_DECLARE_METATYPE(Installation::Kind)

namespace {

const QString feedPath = QStringLiteral("/parlino/updates/appcast.xml");
const QByteArray oldProgram = "#!/bin/sh\necho 1.0.0\n";

// A release program: large enough to arrive in several pieces.
QByteArray newProgram() {
    // 21 bytes of script and 307200 of filler make 307221 bytes.
    QByteArray bytes = "#!/bin/sh\necho 1.2.0\n";
    bytes.append(QByteArray(300 * 1024, 'x'));
    return bytes;
}

// The tests fill this by position, so the order of the fields matters: {"1.2.0", url, 10,
// signature, "2.40"} sets minimumSystem and leaves the rest at their defaults. An empty url leaves
// out the enclosure, and an empty minimumSystem leaves out its element.
struct Release {
    QString version;
    QString url;
    qint64 length = 0;
    QByteArray signature;
    QString minimumSystem = {};
    QString type = QStringLiteral("application/vnd.appimage");
    QString more = {}; // further XML in the item
};

// The values go in unescaped, so they must not hold quotes, ampersands or percent-number marks.
// Base64 has none of these.
QString enclosure(const QString& url, qint64 length, const QByteArray& signature,
                  const QString& type) {
    return QStringLiteral("<enclosure url=\"%1\" length=\"%2\" type=\"%3\" "
                          "sparkle:edSignature=\"%4\"/>")
        .arg(url)
        .arg(length)
        .arg(type, QString::fromLatin1(signature.toBase64()));
}

// An empty list still gives a well-formed feed, with a channel and no items. The version fills the
// title, the link and the version element of its item.
QByteArray appcast(const QList<Release>& releases) {
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/"
        "sparkle\">\n<channel><title>Parlino</title>\n");
    for (const Release& release : releases) {
        xml += QStringLiteral("<item><title>Parlino %1</title>"
                              "<link>https://kestrune.com/parlino/%1</link>"
                              "<sparkle:version>%1</sparkle:version>"
                              "<description><![CDATA[<p>Fixes.</p>]]></description>")
                   .arg(release.version);
        if (!release.minimumSystem.isEmpty())
            xml += QStringLiteral("<sparkle:minimumSystemVersion>%1</sparkle:minimumSystemVersion>")
                       .arg(release.minimumSystem);
        if (!release.url.isEmpty())
            xml += enclosure(release.url, release.length, release.signature, release.type);
        xml += release.more + QStringLiteral("</item>\n");
    }
    return (xml + QStringLiteral("</channel></rss>\n")).toUtf8();
}

// Writes down what the updater tells the person, and answers an offer as told.
class RecordingPrompt : public UpdatePrompt {
public:
    // Kept in the order of the calls, so a test can compare the whole conversation with one list.
    QStringList events;
    // Read at the moment an offer arrives, so a test that wants another answer must set it before
    // the event loop gets that far.
    Answer reply = Answer::install;
    // Empty until the first progress report, which lets a test wait for a download to begin.
    std::function<void()> cancelDownload;

    void checking() override { events << QStringLiteral("checking"); }
    void upToDate(const QString& current) override { events << "up to date " + current; }
    void offer(const AppcastItem& item, const QString& current, bool asked,
               std::function<void(Answer)> answer) override {
        // A scheduled check is marked ", unasked", so the tests can tell it from one the user
        // started.
        events << QStringLiteral("offer %1 over %2%3")
                      .arg(item.version, current, asked ? QString() : QStringLiteral(", unasked"));
        // The answer is given from inside the offer call, after the event has been written down,
        // so whatever follows from it is recorded later.
        answer(reply);
    }
    // Progress is reported more than once, and how often depends on how the data arrives. Repeats
    // in a row count as one event to keep the expected lists stable.
    void downloading(qint64, qint64, std::function<void()> cancel) override {
        if (events.isEmpty() || events.last() != QLatin1String("downloading"))
            events << QStringLiteral("downloading");
        cancelDownload = std::move(cancel);
    }
    // Restarts at once, as a person pressing the button would; the settings' restart function then
    // records the file.
    void replaced(const QString& version, std::function<void()> restart) override {
        events << "replaced by " + version;
        restart();
    }
    void handedOver(const QString& version) override { events << "handed over " + version; }
    // Records the enum's number and drops the detail text, so tests do not depend on its wording.
    // failedWith() builds the same string for comparison.
    void failed(UpdateFailure failure, const QString&) override {
        events << QStringLiteral("failed %1").arg(int(failure));
    }
};

} // namespace

// These two can be declared only after their definitions, so the unnamed namespace is closed here
// and opened again below.
Q_DECLARE_METATYPE(ServedFile)
Q_DECLARE_METATYPE(Release)

namespace {

// A task without a value, as one TaskRunner can drive.
QCoro::Task<bool> finished(QCoro::Task<> task) {
    // The inner task is awaited to its end first, so the true that follows means the check is
    // over.
    co_await std::move(task);
    co_return true;
}

// Runs a check to its end, for checks that end in silence.
bool runCheck(SignedUpdates& updates, bool user) {
    // A run that yields no value counts as false, so a QVERIFY around this fails instead of
    // passing over a check that did not finish.
    return TaskRunner::run(finished(updates.check(user))).value.value_or(false);
}

QString failedWith(UpdateFailure failure) {
    return QStringLiteral("failed %1").arg(int(failure));
}

} // namespace

// Qt Test calls init() before each test function and again before each data row, so the server,
// the folder and the recorded lists start fresh every time. The authority and the signing key are
// shared by the whole run.
class UpdatesTest : public QObject {
    Q_OBJECT

    TestAuthority m_authority;
    // The settings announce its public half; a signature from another key must be refused.
    SigningKey m_key;
    // Made anew by init(), which also brings request counts back to zero.
    std::unique_ptr<UpdateServer> m_server;
    // Holds the AppImage, the downloads and the state file of one test, and is removed from disk
    // when replaced.
    std::unique_ptr<QTemporaryDir> m_folder;
    // Not owned: it points at the prompt handed to the updater made last. Each call of make()
    // moves it to a new prompt with no events, and it must not be used once that updater is gone.
    RecordingPrompt* m_prompt = nullptr;
    // What the updater asked the desktop to open, recorded without opening anything.
    QList<QUrl> m_opened;
    QStringList m_restarted;

    QString appImage() const { return m_folder->filePath(QStringLiteral("Parlino.AppImage")); }
    QString downloads() const { return m_folder->filePath(QStringLiteral("downloads")); }

    // Settings for a working channel: the same local URL stands as the official feed and as the
    // entry, so the two match exactly, and the key entry is that of m_key. Tests change single
    // fields from here.
    UpdateSettings settings(Installation::Kind kind = Installation::Kind::appImage) {
        UpdateSettings settings;
        settings.officialFeed = m_server->url(feedPath);
        settings.entries = {m_key.publicBase64(), settings.officialFeed};
        settings.currentVersion = QStringLiteral("1.0.0");
        // Releases are measured against this: one that needs 2.40 is too new for 2.36.
        settings.systemVersion = QStringLiteral("2.36");
        // Only an AppImage installation has a file to replace, so other kinds carry an empty path.
        settings.installation = {kind,
                                 kind == Installation::Kind::appImage ? appImage() : QString()};
        // Lies in the test's own folder, so it outlives one updater within a test but does not
        // reach the next test.
        settings.stateFile = m_folder->filePath(QStringLiteral("data/updates.json"));
        settings.downloadDirectory = downloads();
        settings.open = [this](const QUrl& url) {
            m_opened << url;
            return true;
        };
        settings.restart = [this](const QString& file) { m_restarted << file; };
        settings.firstCheck = 1h; // the tests start checks themselves
        return settings;
    }

    std::unique_ptr<SignedUpdates> make(UpdateSettings settings) {
        auto prompt = std::make_unique<RecordingPrompt>();
        // The pointer is taken before the prompt is moved into the updater.
        m_prompt = prompt.get();
        return std::make_unique<SignedUpdates>(std::move(settings), std::move(prompt));
    }

    // Serves release 1.2.0 as `bytes`, announced with `length` and `signature`.
    void publish(const QByteArray& bytes, qint64 length, const QByteArray& signature,
                 const QString& url = {}) {
        // The file is served at its own path whatever address is announced, so a redirect can lead
        // to it. Length and signature are announced as given and not worked out here, which lets a
        // test make them wrong.
        m_server->serve(QStringLiteral("/files/Parlino-1.2.0.AppImage"), bytes);
        const QString address =
            url.isEmpty() ? m_server->url(QStringLiteral("/files/Parlino-1.2.0.AppImage")) : url;
        m_server->serve(feedPath, appcast({{"1.2.0", address, length, signature}}));
    }

    // Waits until the updater has said its last word.
    bool settled(const QStringList& finals = {"up to date", "offer", "replaced", "handed over",
                                              "failed"}) {
        // Runs the event loop until the last event begins with one of the final words, or the wait
        // times out and gives false. An offer is final only when the prompt does not answer
        // install: after "offer 1.2.0 over 1.0.0" the wait ends for later or skip, but goes on for
        // install, since a download or a failure must follow.
        return QTest::qWaitFor([&] {
            if (m_prompt->events.isEmpty())
                return false;
            const QString last = m_prompt->events.last();
            return std::any_of(finals.begin(), finals.end(),
                               [&](const QString& word) { return last.startsWith(word); }) &&
                   !(last.startsWith(QLatin1String("offer")) &&
                     m_prompt->reply == UpdatePrompt::Answer::install);
        });
    }

    QStringList leftInDownloads() const {
        // Hidden files are listed too, so a partial download under a dot name would show. A folder
        // that was not made gives an empty list.
        return QDir(downloads()).entryList(QDir::Files | QDir::Hidden);
    }

private slots:
    // Runs once, before the first test. The authority has to be trusted before any updater
    // connects, because the server's certificate is signed by nobody else.
    void initTestCase() {
        m_authority = TestAuthority::make();
        m_authority.trustInThisProcess();
    }

    void init() {
        m_server = std::make_unique<UpdateServer>(m_authority);
        m_folder = std::make_unique<QTemporaryDir>();
        QFile file(appImage());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(oldProgram), oldProgram.size());
        file.close();
        // Mode 0750, which is unlikely to be what a newly written file gets by itself, so a
        // replacement that lost the old permissions would be noticed.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadGroup | QFile::ExeGroup));
        m_opened.clear();
        m_restarted.clear();
    }

    // Only a 32-byte key in standard Base64 and the official feed, exactly, make a channel;
    // without one the updater does nothing at all.
    void channelNeedsTheKeyAndTheOfficialFeed_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("feed");
        QTest::addColumn<bool>("configured");
        const QString official = QString::fromLatin1(officialFeed);
        // 32 bytes become 44 Base64 characters, the last of them a padding sign.
        const QString key32 = QString::fromLatin1(QByteArray(32, '\x7f').toBase64());
        QTest::newRow("key and official feed") << key32 << official << true;
        QTest::newRow("no key entry") << QString() << official << false;
        QTest::newRow("no feed entry") << key32 << QString() << false;
        QTest::newRow("key of 31 bytes")
            << QString::fromLatin1(QByteArray(31, '\x7f').toBase64()) << official << false;
        QTest::newRow("key of 33 bytes")
            << QString::fromLatin1(QByteArray(33, '\x7f').toBase64()) << official << false;
        QTest::newRow("key not Base64") << QStringLiteral("not a key!") << official << false;
        // Bytes of 0xfb encode to the groups "+/v7" in standard Base64 and "-_v7" in the URL-safe
        // one, so this key really differs between the two alphabets.
        QTest::newRow("key in URL-safe Base64")
            << QString::fromLatin1(QByteArray(32, '\xfb').toBase64(QByteArray::Base64UrlEncoding))
            << official << false;
        // Without its one padding sign the key has 43 characters.
        QTest::newRow("key without padding") << key32.chopped(1) << official << false;
        // Qt's Base64 decoding skips foreign characters by default, so a line break is refused
        // only by a strict check.
        QTest::newRow("key with a line break")
            << key32.left(20) + '\n' + key32.mid(20) << official << false;
        QTest::newRow("feed in other letter case")
            << key32 << QStringLiteral("https://updates.kestrune.com/parlino/updates/Appcast.xml")
            << false;
        QTest::newRow("feed with trailing slash") << key32 << official + '/' << false;
        QTest::newRow("feed over HTTP")
            << key32 << QStringLiteral("http://updates.kestrune.com/parlino/updates/appcast.xml")
            << false;
    }
    void channelNeedsTheKeyAndTheOfficialFeed() {
        QFETCH(QString, key);
        QFETCH(QString, feed);
        QFETCH(bool, configured);
        UpdateSettings given = settings();
        // Replaces the local feed that settings() gives, so each row is measured against the real
        // constant.
        given.officialFeed = QString::fromLatin1(officialFeed);
        given.entries = {key, feed};
        // A first check due at once would show itself during the wait below if an updater without
        // a channel started one.
        given.firstCheck = 0ms;
        const auto updates = make(given);
        QCOMPARE(updates->configured(), configured);
        if (!configured) {
            updates->checkForUpdates();
            QTest::qWait(50);
            QCOMPARE(m_prompt->events, QStringList());
        }
    }

    // The application's own updater takes this build's channel entries and the official feed:
    // a local build, with none, has no channel.
    void releaseUpdaterFollowsTheBuild() {
        const UpdateSettings release = UpdateSettings::release();
        QCOMPARE(release.officialFeed, QString::fromLatin1(officialFeed));
        QCOMPARE(release.entries.publicKey, QStringLiteral(BUILD_UPDATE_PUBLIC_KEY));
        QCOMPARE(release.entries.feed, QStringLiteral(BUILD_UPDATE_FEED));
        // Worked out from the build's own entries, so the test holds for builds with and without a
        // channel.
        const bool expected = channelKey(release.entries, release.officialFeed).has_value();
        QCOMPARE(make(release)->configured(), expected);
        // Checked separately, because the comparison above would also pass if both sides were
        // wrong in the same way.
        if (QStringLiteral(BUILD_UPDATE_PUBLIC_KEY).isEmpty())
            QVERIFY(!expected);
    }

    // A correctly signed newer release is offered, downloaded, checked and put in place of
    // the AppImage, which keeps its permissions; restarting starts the new file.
    void signedReleaseReplacesTheAppImage_data() {
        QTest::addColumn<bool>("redirected");
        QTest::newRow("direct") << false;
        QTest::newRow("redirect on the same host") << true;
    }
    void signedReleaseReplacesTheAppImage() {
        QFETCH(bool, redirected);
        const QByteArray program = newProgram();
        // Read before the update, while the old file is still in place.
        const QFile::Permissions before = QFile::permissions(appImage());
        QString url;
        if (redirected) {
            url = m_server->url(QStringLiteral("/latest"));
            // The target is a bare path, which resolves to the same scheme, host and port. In the
            // direct row the url stays empty and publish() announces the file itself.
            m_server->redirect(QStringLiteral("/latest"),
                               QStringLiteral("/files/Parlino-1.2.0.AppImage"));
        }
        publish(program, program.size(), m_key.sign(program), url);
        const auto updates = make(settings());
        updates->checkForUpdates();
        QVERIFY(settled());
        // The whole list is compared, so an extra question or a repeated offer would fail the test
        // as well.
        QCOMPARE(m_prompt->events, QStringList({"checking", "offer 1.2.0 over 1.0.0", "downloading",
                                                "replaced by 1.2.0"}));
        QFile file(appImage());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), program);
        QCOMPARE(QFile::permissions(appImage()), before);
        QCOMPARE(m_restarted, QStringList{appImage()});
        // The downloaded file must have left the folder once it is in place.
        QCOMPARE(leftInDownloads(), QStringList());
    }

    // Anything but the exact signed file, from where the feed says, is refused: the AppImage
    // stays as it was and nothing downloaded is left.
    void refusedDownloadsLeaveNothing_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<UpdateFailure>("failure");
        QTest::newRow("tampered file") << "tampered" << UpdateFailure::badSignature;
        QTest::newRow("signed by another key") << "other key" << UpdateFailure::badSignature;
        QTest::newRow("longer than announced") << "longer" << UpdateFailure::wrongLength;
        QTest::newRow("shorter than announced") << "shorter" << UpdateFailure::wrongLength;
        QTest::newRow("enclosure over HTTP") << "http" << UpdateFailure::insecure;
        QTest::newRow("redirect to another host") << "foreign" << UpdateFailure::foreignRedirect;
        QTest::newRow("redirect to HTTP") << "to http" << UpdateFailure::insecure;
    }
    void refusedDownloadsLeaveNothing() {
        QFETCH(QString, fault);
        QFETCH(UpdateFailure, failure);
        // Length and signature begin as the right ones for this program; each fault below changes
        // one thing, so the failure can be put down to it.
        const QByteArray program = newProgram();
        QByteArray served = program;
        qint64 length = program.size();
        QByteArray signature = m_key.sign(program);
        QString url;
        const QString file = QStringLiteral("/files/Parlino-1.2.0.AppImage");
        if (fault == "tampered") {
            // Byte 153610 lies in the filler and turns from 'x' to 'y'. The length stays right, so
            // the signature has to catch it.
            served[served.size() / 2] = 'y';
        } else if (fault == "other key") {
            // A new key pair for this one signature: valid in itself, but not by the key in the
            // settings.
            signature = SigningKey().sign(program);
        } else if (fault == "longer") {
            // 307220 bytes are announced and 307221 arrive, with a signature that fits all of
            // them.
            length -= 1;
        } else if (fault == "shorter") {
            // 307222 bytes are announced, one more than will come.
            length += 1;
        } else if (fault == "http") {
            url = m_server->url(file).replace(QLatin1String("https:"), QLatin1String("http:"));
        } else if (fault == "foreign") {
            // The same server and port under its other name. The certificate covers localhost too,
            // so TLS would succeed and the refusal has to come from the change of host.
            url = m_server->url(QStringLiteral("/latest"));
            m_server->redirect(QStringLiteral("/latest"),
                               m_server->url(file, QStringLiteral("localhost")));
        } else if (fault == "to http") {
            url = m_server->url(QStringLiteral("/latest"));
            m_server->redirect(QStringLiteral("/latest"),
                               QString(m_server->url(file))
                                   .replace(QLatin1String("https:"), QLatin1String("http:")));
        }
        publish(served, length, signature, url);
        const auto updates = make(settings());
        updates->checkForUpdates();
        QVERIFY(settled());
        // Only the last event is compared, which leaves open how far the update got before it was
        // refused.
        QCOMPARE(m_prompt->events.last(), failedWith(failure));
        QFile program0(appImage());
        QVERIFY(program0.open(QIODevice::ReadOnly));
        QCOMPARE(program0.readAll(), oldProgram);
        QCOMPARE(leftInDownloads(), QStringList());
        QCOMPARE(m_restarted, QStringList());
        // These three must be stopped before the file is asked for. The other faults show only in
        // what arrives.
        if (fault == "foreign" || fault == "http" || fault == "to http")
            QCOMPARE(m_server->requests(file), 0);
    }

    // A user's check always answers; without anything newer it says so.
    void userCheckAnswersWhenNothingIsNewer_data() {
        QTest::addColumn<QList<Release>>("releases");
        const QString url = QStringLiteral("https://127.0.0.1:1/Parlino.AppImage");
        // Of the right length but signed by no key. That is enough here, since nothing is
        // downloaded.
        const QByteArray signature(64, 's');
        QTest::newRow("no releases") << QList<Release>();
        QTest::newRow("same version") << QList<Release>{{"1.0.0", url, 10, signature}};
        QTest::newRow("older version") << QList<Release>{{"0.9.7", url, 10, signature}};
        QTest::newRow("same version, more parts")
            << QList<Release>{{"1.0.0.0", url, 10, signature}};
        // The system is 2.36, so a release that needs 2.40 does not count as newer.
        QTest::newRow("newer, for a newer system")
            << QList<Release>{{"1.2.0", url, 10, signature, "2.40"}};
    }
    void userCheckAnswersWhenNothingIsNewer() {
        QFETCH(QList<Release>, releases);
        m_server->serve(feedPath, appcast(releases));
        const auto updates = make(settings());
        updates->checkForUpdates();
        QVERIFY(settled());
        QCOMPARE(m_prompt->events, QStringList({"checking", "up to date 1.0.0"}));
    }

    // Of several newer releases, the newest this system runs is offered.
    void newestFittingReleaseIsOffered() {
        const QString url = QStringLiteral("https://127.0.0.1:1/Parlino.AppImage");
        const QByteArray signature(64, 's');
        // 2.0.0 needs system 3.0 and falls out, and 1.10.0 beats 1.9.0 because 10 is more than 9,
        // though as text it would lose. The winner stands neither first nor last, so taking an
        // item by its place in the feed would fail.
        m_server->serve(feedPath, appcast({{"1.9.0", url, 10, signature},
                                           {"1.10.0", url, 10, signature},
                                           {"2.0.0", url, 10, signature, "3.0"},
                                           {"1.2.0", url, 10, signature}}));
        const auto updates = make(settings());
        // Ends the update at the offer. It is set after make(), which creates the prompt, and
        // before the check that reads it.
        m_prompt->reply = UpdatePrompt::Answer::later;
        updates->checkForUpdates();
        QVERIFY(settled());
        QCOMPARE(m_prompt->events, QStringList({"checking", "offer 1.10.0 over 1.0.0"}));
    }

    // A feed that cannot be read, or cannot be had, is an error in words, not a crash.
    void brokenFeedIsAnError_data() {
        QTest::addColumn<ServedFile>("feed");
        QTest::addColumn<UpdateFailure>("failure");
        const auto ok = [](const QByteArray& body) { return ServedFile{200, body, {}}; };
        // A feed with nothing wrong in it; most rows below spoil a copy in one place.
        const QByteArray good =
            appcast({{"1.2.0", "https://127.0.0.1:1/P.AppImage", 10, QByteArray(64, 's')}});
        QTest::newRow("not XML") << ok("{\"version\": \"1.2.0\"}") << UpdateFailure::malformedFeed;
        // The last 30 bytes are 25 of closing tags and line breaks and 5 of the enclosure's end,
        // so the text stops inside an attribute.
        QTest::newRow("cut off") << ok(good.left(good.size() - 30)) << UpdateFailure::malformedFeed;
        QTest::newRow("not RSS") << ok("<feed><item/></feed>") << UpdateFailure::malformedFeed;
        // The replacement changes the opening and the closing tag alike, so the XML stays well
        // formed and only the version is missing.
        QTest::newRow("item without version")
            << ok(QByteArray(good).replace("sparkle:version", "sparkle:other"))
            << UpdateFailure::malformedFeed;
        QTest::newRow("enclosure without signature")
            << ok(QByteArray(good).replace("sparkle:edSignature", "sparkle:dsaSignature"))
            << UpdateFailure::malformedFeed;
        // One byte short of the 64 an Ed25519 signature has.
        QTest::newRow("enclosure with a short signature")
            << ok(appcast({{"1.2.0", "https://127.0.0.1:1/P.AppImage", 10, QByteArray(63, 's')}}))
            << UpdateFailure::malformedFeed;
        QTest::newRow("enclosure without length")
            << ok(QByteArray(good).replace("length=\"10\"", "size=\"10\""))
            << UpdateFailure::malformedFeed;
        // The comment adds 2097152 spaces and leaves the XML valid, so size alone is the reason to
        // refuse it.
        QTest::newRow("too large")
            << ok(QByteArray(good).replace("<channel>",
                                           "<channel><!--" + QByteArray(2 << 20, ' ') + "-->"))
            << UpdateFailure::malformedFeed;
        QTest::newRow("not found") << ServedFile{404, "gone", {}} << UpdateFailure::network;
    }
    void brokenFeedIsAnError() {
        QFETCH(ServedFile, feed);
        QFETCH(UpdateFailure, failure);
        m_server->answer(feedPath, feed);
        const auto updates = make(settings());
        updates->checkForUpdates();
        QVERIFY(settled());
        // Exactly one failure after "checking": the user gets an answer, and only one.
        QCOMPARE(m_prompt->events, QStringList({"checking", failedWith(failure)}));
    }

    // A scheduled check speaks only of something new, and not of a version the user skipped;
    // asking brings the skipped version back.
    void scheduledCheckSpeaksOnlyOfNews() {
        const QByteArray program = newProgram();
        m_server->serve(feedPath,
                        appcast({{"1.0.0", m_server->url("/f"), 10, QByteArray(64, 's')}}));
        auto updates = make(settings());
        QVERIFY(runCheck(*updates, false));
        // Silence would also fit a check that did not run, so the request count shows that it did.
        QCOMPARE(m_server->requests(feedPath), 1);
        QCOMPARE(m_prompt->events, QStringList());

        // A server error is kept quiet too, because nobody asked for this check.
        m_server->answer(feedPath, {500, "down", {}});
        QVERIFY(runCheck(*updates, false));
        QCOMPARE(m_server->requests(feedPath), 2);
        QCOMPARE(m_prompt->events, QStringList());

        publish(program, program.size(), m_key.sign(program));
        UpdateSettings soon = settings();
        // This time the updater starts the check itself, 10 ms after it is made, where the steps
        // above called it directly.
        soon.firstCheck = 10ms;
        updates = make(soon);
        // Set before settled() runs the event loop, so it is in place when the offer comes.
        m_prompt->reply = UpdatePrompt::Answer::skip;
        QVERIFY(settled());
        QCOMPARE(m_prompt->events, QStringList({"offer 1.2.0 over 1.0.0, unasked"}));
        QCOMPARE(updates->skippedVersion(), "1.2.0");

        // Remembered across runs.
        updates = make(settings());
        // The feed still announces 1.2.0, and this updater shares the state file of the one
        // before, so the silence comes from the remembered skip.
        QVERIFY(runCheck(*updates, false));
        QCOMPARE(m_prompt->events, QStringList());
        // Later leaves the update uninstalled, so the old program can still be checked at the end.
        m_prompt->reply = UpdatePrompt::Answer::later;
        updates->checkForUpdates();
        QVERIFY(settled());
        QCOMPARE(m_prompt->events, QStringList({"checking", "offer 1.2.0 over 1.0.0"}));
        QCOMPARE(QFile::permissions(appImage()) & QFile::ExeOwner, QFile::ExeOwner);
        QFile file(appImage());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), oldProgram);
    }

    // How this copy came onto the computer: the AppImage runtime's APPIMAGE first, when it
    // names a file, then the package's file list in dpkg's folder, which may name the program
    // by the path it runs from or by the file a link leads to.
    void installationIsDetected_data() {
        QTest::addColumn<QString>("runtime"); // APPIMAGE: "" unset, "file" or "missing"
        QTest::addColumn<QString>("listed");  // what parlino.list names: "", "program",
                                              // "target" or "other"
        QTest::addColumn<Installation::Kind>("kind");
        using Kind = Installation::Kind;
        // Stands for an unset variable or an absent package list.
        const QString no;
        QTest::newRow("AppImage") << "file" << no << Kind::appImage;
        // The variable alone is not enough: the file it names has to exist.
        QTest::newRow("AppImage file gone") << "missing" << no << Kind::other;
        QTest::newRow("package names the program") << no << "program" << Kind::debian;
        QTest::newRow("package names the link's target") << no << "target" << Kind::debian;
        QTest::newRow("package of other files") << no << "other" << Kind::other;
        QTest::newRow("neither") << no << no << Kind::other;
        // Both signs are present here, which settles their order.
        QTest::newRow("AppImage before the package") << "file"
                                                     << "program" << Kind::appImage;
    }
    void installationIsDetected() {
        QFETCH(QString, runtime);
        QFETCH(QString, listed);
        QFETCH(Installation::Kind, kind);
        const QDir folder(m_folder->path());
        QVERIFY(folder.mkpath("lib") && folder.mkpath("bin") && folder.mkpath("dpkg"));
        const QString target = folder.filePath("lib/parlino");
        const QString program = folder.filePath("bin/parlino");
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The program is a link in bin to a file in lib, so the path it runs from and the file
        // behind it differ, and the list may name either.
        QVERIFY(QFile::link(target, program));
        if (!listed.isEmpty()) {
            QFile list(folder.filePath("dpkg/parlino.list"));
            QVERIFY(list.open(QIODevice::WriteOnly));
            const QString named = listed == "program"  ? program
                                  : listed == "target" ? target
                                                       : folder.filePath("bin/other");
            // Written as dpkg does, one absolute path to a line with the folders first, so the
            // program is not the first entry.
            list.write(("/.\n/usr\n" + named + "\n").toUtf8());
        }
        const QString appImageFile =
            runtime == "file" ? appImage() : folder.filePath("Gone.AppImage");
        if (runtime.isEmpty())
            qunsetenv("APPIMAGE");
        else
            qputenv("APPIMAGE", appImageFile.toUtf8());

        const Installation found = Installation::detect(program, folder.filePath("dpkg"));
        // Unset before the comparisons, because a failing QCOMPARE returns at once and would leave
        // the variable to the tests that follow.
        qunsetenv("APPIMAGE");
        QCOMPARE(found.kind, kind);
        QCOMPARE(found.appImage, kind == Installation::Kind::appImage ? appImageFile : QString());
    }

    // Asking while a scheduled check runs joins it: one request, and the user hears the answer.
    void userJoinsARunningCheck() {
        m_server->serve(feedPath, appcast({}));
        const auto updates = make(settings());
        // Started but not waited for, so it is still running when the user asks on the next line.
        auto scheduled = TaskRunner::start(finished(updates->check(false)));
        updates->checkForUpdates();
        QVERIFY(scheduled.wait());
        // "checking" appears although the running check began unasked, and the answer comes once.
        QCOMPARE(m_prompt->events, QStringList({"checking", "up to date 1.0.0"}));
        QCOMPARE(m_server->requests(feedPath), 1);
    }

    // A Debian installation gets the verified package, kept for the package installer; any
    // other installation gets the release's page and downloads nothing.
    void otherInstallationsAreHandedToTheDesktop() {
        // Begins with the mark of an ar archive, the format Debian packages use.
        const QByteArray package = "!<arch>\n" + newProgram();
        const QString path = QStringLiteral("/files/parlino_1.2.0_amd64.deb");
        m_server->serve(path, package);
        // The release has an AppImage too, which a Debian installation leaves alone.
        const Release release{"1.2.0",
                              m_server->url(path),
                              package.size(),
                              m_key.sign(package),
                              {},
                              "application/vnd.debian.binary-package",
                              enclosure(m_server->url("/files/P.AppImage"), 10, QByteArray(64, 's'),
                                        "application/vnd.appimage")};
        // The item carries two enclosures, the package first and the AppImage through the
        // release's further XML, so the type has to decide which one is taken.
        const QByteArray feed = appcast({release});
        m_server->serve(feedPath, feed);

        auto updates = make(settings(Installation::Kind::debian));
        updates->checkForUpdates();
        QVERIFY(settled());
        QCOMPARE(m_prompt->events.last(), "handed over 1.2.0");
        // The kept name holds the version but not the architecture that the served name has.
        const QString kept = QDir(downloads()).filePath("parlino_1.2.0.deb");
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(kept)});
        QFile file(kept);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), package);
        // Unlike a replaced AppImage, the package must stay, since the installer opens it after
        // the updater is done.
        QCOMPARE(leftInDownloads(), QStringList{"parlino_1.2.0.deb"});
        QCOMPARE(m_server->requests("/files/P.AppImage"), 0);

        // Cleared by hand, because init() does not run between the two halves of this test.
        m_opened.clear();
        updates = make(settings(Installation::Kind::other));
        updates->checkForUpdates();
        QVERIFY(settled());
        QCOMPARE(m_prompt->events.last(), "handed over 1.2.0");
        // The page is the link of the feed's item.
        QCOMPARE(m_opened, QList<QUrl>{QUrl("https://kestrune.com/parlino/1.2.0")});
        // Still the one request of the Debian half, so this installation fetched no package.
        QCOMPARE(m_server->requests(path), 1);
    }

    // Stopping a download leaves nothing behind and says nothing more.
    void cancelledDownloadLeavesNothing() {
        QByteArray program = newProgram();
        // 8388608 more bytes, so that the download is still under way when it is cancelled.
        program.append(QByteArray(8 << 20, 'z'));
        publish(program, program.size(), m_key.sign(program));
        const auto updates = make(settings());
        updates->checkForUpdates();
        // The first progress report sets the function, so from here on the download has begun.
        QVERIFY(QTest::qWaitFor([&] { return bool(m_prompt->cancelDownload); }));
        m_prompt->cancelDownload();
        // Gives a late failure or replacement time to be recorded before the events are compared.
        QTest::qWait(100);
        QCOMPARE(m_prompt->events,
                 QStringList({"checking", "offer 1.2.0 over 1.0.0", "downloading"}));
        QCOMPARE(leftInDownloads(), QStringList());
        QFile file(appImage());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), oldProgram);
    }

    // Version order in feeds: numbers by value, missing parts as zero, a pre-release before
    // its release.
    void versionsOrder_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("order");
        QTest::newRow("by number, not text") << "1.10"
                                             << "1.9" << 1;
        // "2" is read as 2.0.0, so the two are equal and the order is 0.
        QTest::newRow("missing part is zero") << "2"
                                              << "2.0.0" << 0;
        QTest::newRow("pre-release first") << "1.0-beta"
                                           << "1.0" << -1;
        QTest::newRow("beta before rc") << "1.0-beta"
                                        << "1.0-rc" << -1;
        // 42 is more than 7, while as text "42" would come before "7".
        QTest::newRow("build number") << "1.0.0.42"
                                      << "1.0.0.7" << 1;
    }
    void versionsOrder() {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QTEST(compareVersions(left, right), "order");
        // Swapping the sides must turn the sign, and equal versions stay at 0, so each row also
        // tests the opposite direction.
        QCOMPARE(compareVersions(right, left), -compareVersions(left, right));
    }
};

// Runs without a display, since nothing here needs a window. The moc output is included below
// because the class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(UpdatesTest)
#include "tst_updates.moc"
