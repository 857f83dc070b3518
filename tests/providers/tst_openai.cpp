/*
 * Checks the OpenAI client, which also serves Groq, from the request bytes it sends to the answers
 * it accepts. The setup makes a recording and points one environment variable per service at the
 * same FakeProvider, under different path prefixes, so a recorded target shows which service was
 * meant. Network tests go through TaskRunner and then inspect the recorded request, while table
 * tests pass JSON literals straight to the static parsers. Cancellation needs a request that stays
 * open, so that test switches the OpenAI address to a StallingServer for a moment and then puts it
 * back.
 */
#include "FakeProvider.h"
#include "OpenAI.h"
#include "StallingServer.h"
#include "TaskRunner.h"
#include "TestAudio.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString key = QStringLiteral("sk-test-123");

// Text that is not valid JSON gives an empty object here, not an error, so a mistyped row would be
// tested as if its fields were missing.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// "ok: <text>" or the failure's name, for tables of answers.
template <typename Read> QString outcomeOf(Read read, const char* json) {
    try {
        return QStringLiteral("ok: ") + read(parse(json));
    } catch (...) {
        // Must stay inside the handler, since std::current_exception returns null once the catch
        // block has ended.
        return TaskRunner::describe(std::current_exception());
    }
}

// Gives a set a fixed order for comparison, because QSet may iterate differently from run to run.
QString sorted(const QSet<QString>& set) {
    QStringList list(set.begin(), set.end());
    list.sort();
    return list.join(QLatin1Char(','));
}

// The body the transcription endpoint expects, written out by hand.
QByteArray expectedForm(const QByteArray& boundary, const QByteArray& model,
                        const std::optional<QByteArray>& prompt, const QByteArray& audio) {
    // The result is compared byte for byte, so the order of the parts (model, prompt, file) and
    // the CRLF line ends are part of what is checked. Each delimiter is the boundary from the
    // header with two dashes in front.
    QByteArray body = "--" + boundary +
                      "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\n" + model + "\r\n";
    // Without a vocabulary the prompt part must be absent altogether, not present with an empty
    // value.
    if (prompt)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"prompt\"\r\n\r\n" +
                *prompt + "\r\n";
    // The file name is fixed and does not follow the name on disk. The two dashes after the last
    // boundary mark the end of the form.
    body += "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"dictation.m4a\"\r\n"
            "Content-Type: audio/mp4\r\n\r\n" +
            audio + "\r\n--" + boundary + "--\r\n";
    return body;
}

} // namespace

// Holds the server and the recording shared by the tests, which Qt Test finds as private slots and
// pairs with their _data tables by name.
class OpenAITest : public QObject {
    Q_OBJECT

    FakeProvider m_fake;
    TestAudio::Tone m_audio;
    // Refers to the directory inside m_audio, which therefore has to be declared, and so
    // constructed, first.
    QTemporaryDir& m_dir = m_audio.dir;
    QString m_tone;
    QByteArray m_toneBytes;

    // Creates a file of the given length without writing audio into it and returns its path; for 1
    // that is size-1.m4a. The file is closed on return, and removing it is left to the caller. It
    // stops with qFatal because QVERIFY does a plain return, which a function with a result cannot
    // use.
    QString fileOfSize(qint64 size) {
        const QString path = m_dir.filePath(QStringLiteral("size-%1.m4a").arg(size));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
            qFatal("cannot make a test file");
        return path;
    }

private slots:
    // A failure here keeps Qt Test from running the test functions, so they need not check the
    // recording again.
    void initTestCase() {
        QVERIFY2(m_audio.make(), "ffmpeg could not make a test recording");
        m_tone = m_audio.path;
        m_toneBytes = m_audio.bytes;
        // The variables are process-wide and set just once, so a test that changes one has to
        // restore it.
        qputenv("PARLINO_OPENAI_URL", m_fake.base(QStringLiteral("v1/")).toUtf8());
        qputenv("PARLINO_GROQ_URL", m_fake.base(QStringLiteral("openai/v1/")).toUtf8());
    }

    // Called before each test and each table row, so requests().first() belongs to the current
    // one. The standing answer is a transcript, which means that tests of model lists and edits
    // must queue an answer of their own.
    void init() {
        m_fake.clear();
        m_fake.setStandingAnswer(FakeAnswer::json(R"({"text":"Hello."})"));
    }

    // Both rows expect the same behaviour and differ only in the path prefix chosen in
    // initTestCase.
    void modelsAsksEachService_data() {
        QTest::addColumn<bool>("groq");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("openai") << false << QByteArray("/v1/models");
        QTest::newRow("groq") << true << QByteArray("/openai/v1/models");
    }
    void modelsAsksEachService() {
        QFETCH(bool, groq);
        QFETCH(QByteArray, target);
        m_fake.enqueue(FakeAnswer::json(
            R"({"object":"list","data":[{"id":"whisper-large-v3"},{"id":"gpt-4.1"}]})"));
        // Both services use the same class; groq() returns an instance set up for the other
        // address and provider.
        const OpenAI client = groq ? OpenAI::groq() : OpenAI();
        QCOMPARE(client.provider(), groq ? AIProvider::groq : AIProvider::openai);
        const auto outcome = TaskRunner::run(client.models(key, {}));
        QCOMPARE(TaskRunner::describe(outcome), "ok");
        QCOMPARE(sorted(*outcome.value), "gpt-4.1,whisper-large-v3");
        const RecordedRequest& request = m_fake.requests().first();
        QCOMPARE(request.method, "GET");
        QCOMPARE(request.target, target);
        QCOMPARE(request.header("Authorization"), "Bearer " + key.toUtf8());
    }

    void modelsAnswers_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        // The parser returns a set, so the repeated b collapses; the order in "a,b" comes from
        // sorted, not from the answer.
        QTest::newRow("ids in order")
            << QByteArray(R"({"data":[{"id":"b"},{"id":"a"},{"id":"b"}]})") << "ok: a,b";
        // An element whose id is missing or not a string is passed over without failing the list.
        QTest::newRow("elements without string id skipped")
            << QByteArray(R"({"data":[{"id":7},{"name":"x"},{"id":"gpt-4.1"}]})") << "ok: gpt-4.1";
        // The parser does not filter by known models, so a caller cannot take a listed id as proof
        // that the app can use it.
        QTest::newRow("unknown models kept")
            << QByteArray(R"({"data":[{"id":"dall-e-3"}]})") << "ok: dall-e-3";
        QTest::newRow("empty list") << QByteArray(R"({"data":[]})") << "ok: ";
        QTest::newRow("no data") << QByteArray(R"({"models":[]})") << "malformed";
        QTest::newRow("data not a list") << QByteArray(R"({"data":{"id":"a"}})") << "malformed";
        // Unlike an element with a bad id, one that is not an object fails the whole answer, and
        // the valid "a" is lost with it.
        QTest::newRow("element not an object")
            << QByteArray(R"({"data":[{"id":"a"},"b"]})") << "malformed";
    }
    void modelsAnswers() {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        // The lambda turns the set into text, since outcomeOf appends the result to "ok: ".
        QCOMPARE(outcomeOf([](const QJsonObject& o) { return sorted(OpenAI::modelsIn(o)); },
                           json.constData()),
                 expected);
    }

    void transcribeSendsForm_data() {
        QTest::addColumn<QList<Term>>("terms");
        QTest::addColumn<std::optional<QByteArray>>("prompt");
        QTest::newRow("no vocabulary") << QList<Term>() << std::optional<QByteArray>();
        // The accented term checks that the prompt goes out as plain UTF-8 bytes. The second text
        // of a Term, here "next js", is not sent.
        QTest::newRow("vocabulary")
            << QList<Term>{Term(QStringLiteral("Next.js"), QStringLiteral("next js")),
                           Term(QStringLiteral("Žluťoučký kůň"), QString())}
            << std::optional<QByteArray>(QStringLiteral("Next.js, Žluťoučký kůň").toUtf8());
    }
    void transcribeSendsForm() {
        QFETCH(QList<Term>, terms);
        QFETCH(std::optional<QByteArray>, prompt);
        // The padded text replaces the standing answer, so the result below also shows that the
        // transcript is trimmed.
        m_fake.enqueue(FakeAnswer::json(R"({"text":" Hello. "})"));
        const auto outcome = TaskRunner::run(
            OpenAI().transcribe(m_tone, key, QStringLiteral("gpt-4o-transcribe"), terms, {}));
        QCOMPARE(TaskRunner::describe(outcome), "ok");
        QCOMPARE(*outcome.value, "Hello.");

        const RecordedRequest& request = m_fake.requests().first();
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.target, "/v1/audio/transcriptions");
        QCOMPARE(request.header("Authorization"), "Bearer " + key.toUtf8());
        const QByteArray type = request.header("Content-Type");
        const QByteArray lead = "multipart/form-data; boundary=";
        QVERIFY(type.startsWith(lead));
        // The boundary differs between requests, so it is read from the header and then used to
        // build the expected body.
        const QByteArray boundary = type.mid(lead.size());
        // The expected shape is a UUID in upper case without braces: groups of 8, 4, 4, 4 and 12
        // hexadecimal digits.
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                     .match(QString::fromLatin1(boundary))
                     .hasMatch(),
                 boundary.constData());
        // Comparing the complete body also proves that the recording arrives unchanged, as raw
        // bytes rather than base64.
        QCOMPARE(request.body, expectedForm(boundary, "gpt-4o-transcribe", prompt, m_toneBytes));
    }

    // Two identical calls are made, so the boundary is the one thing that can make their
    // Content-Type headers differ. The made-up model "m" is accepted, because transcription here
    // does not check the name against a list.
    void boundaryIsFreshEachTime() {
        QCOMPARE(
            TaskRunner::describe(TaskRunner::run(OpenAI().transcribe(m_tone, key, "m", {}, {}))),
            "ok");
        QCOMPARE(
            TaskRunner::describe(TaskRunner::run(OpenAI().transcribe(m_tone, key, "m", {}, {}))),
            "ok");
        QVERIFY(m_fake.requests()[0].header("Content-Type") !=
                m_fake.requests()[1].header("Content-Type"));
    }

    void fileLimits_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("expected");
        // Zero bytes are refused under the same name as too many. The upper limit is inclusive:
        // 25,000,000 bytes pass and one more does not.
        QTest::newRow("empty") << qint64(0) << "tooLarge";
        QTest::newRow("one byte") << qint64(1) << "ok";
        QTest::newRow("exactly the limit") << qint64(25'000'000) << "ok";
        QTest::newRow("one byte more") << qint64(25'000'001) << "tooLarge";
    }
    // Runs against Groq, so the limits and the Groq transcription path are checked together.
    void fileLimits() {
        QFETCH(qint64, size);
        QFETCH(QString, expected);
        const QString path = fileOfSize(size);
        const auto outcome =
            TaskRunner::run(OpenAI::groq().transcribe(path, key, "whisper-large-v3", {}, {}));
        // Deleted before the comparisons, as the first failing one would leave the function and
        // keep up to 25 MB on disk.
        QFile::remove(path);
        QCOMPARE(TaskRunner::describe(outcome), expected);
        // A refused file must not cause any request, so the size has to be checked before sending.
        QCOMPARE(m_fake.requests().size(), expected == QLatin1String("ok") ? 1 : 0);
        if (expected == QLatin1String("ok"))
            QCOMPARE(m_fake.requests().first().target, "/openai/v1/audio/transcriptions");
    }

    // The table can use m_dir because Qt Test calls _data functions after initTestCase.
    void unreadableFile_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << m_dir.filePath(QStringLiteral("missing.m4a")) << "file error";
        // The file system reports no size for a directory.
        QTest::newRow("directory") << m_dir.path() << "tooLarge";
    }
    void unreadableFile() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(TaskRunner::describe(TaskRunner::run(OpenAI().transcribe(path, key, "m", {}, {}))),
                 expected);
        // Gives a request sent by mistake 20 ms of event loop time to arrive; without it the list
        // could be empty merely because nothing had been delivered yet.
        QTest::qWait(20);
        QVERIFY(m_fake.requests().isEmpty());
    }

    void transcriptAnswers_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trimmed") << QByteArray(R"({"text":" Hello. "})") << "ok: Hello.";
        QTest::newRow("line breaks and tabs")
            << QByteArray(R"({"text":"\n\tAhoj, světe!\r\n"})") << "ok: Ahoj, světe!";
        // Trimming touches the ends only. In the raw literal \n is a JSON escape that the parser
        // decodes, while in the expected string the C++ compiler does it; both end up as one
        // newline.
        QTest::newRow("inner spacing kept") << QByteArray(R"({"text":"a  b\nc"})") << "ok: a  b\nc";
        QTest::newRow("other fields ignored")
            << QByteArray(R"({"text":"Hi","usage":{"seconds":2}})") << "ok: Hi";
        // Text that is empty after trimming fails in the same way as a missing field, so a caller
        // never gets an empty transcript.
        QTest::newRow("only whitespace") << QByteArray(R"({"text":"  \n "})") << "malformed";
        QTest::newRow("empty") << QByteArray(R"({"text":""})") << "malformed";
        QTest::newRow("missing") << QByteArray(R"({"transcript":"Hi"})") << "malformed";
        QTest::newRow("not a string") << QByteArray(R"({"text":["Hi"]})") << "malformed";
        QTest::newRow("null") << QByteArray(R"({"text":null})") << "malformed";
    }
    void transcriptAnswers() {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(outcomeOf(&OpenAI::transcriptIn, json.constData()), expected);
    }

    // Raw style is the one kind of edit tested here that Groq accepts too; compare
    // groqDoesNotEdit.
    void rawEditReturnsTextUntouched_data() {
        QTest::addColumn<bool>("groq");
        QTest::newRow("openai") << false;
        QTest::newRow("groq") << true;
    }
    void rawEditReturnsTextUntouched() {
        QFETCH(bool, groq);
        const OpenAI client = groq ? OpenAI::groq() : OpenAI();
        const QString text = QStringLiteral("  um so next js \n");
        // Preferences are left at their defaults, and the text must come back with its outer
        // spaces and final newline, without trimming or term replacement.
        const auto outcome = TaskRunner::run(client.edit(text, key, Style::raw, Preferences(), {}));
        QCOMPARE(TaskRunner::describe(outcome), "ok");
        QCOMPARE(*outcome.value, text);
        QTest::qWait(20);
        QVERIFY(m_fake.requests().isEmpty());
    }

    // A style that needs a model is refused for Groq before anything is sent, whatever the text.
    void groqDoesNotEdit() {
        const auto outcome = TaskRunner::run(
            OpenAI::groq().edit(QStringLiteral("text"), key, Style::standard, Preferences(), {}));
        QCOMPARE(TaskRunner::describe(outcome), "modelUnavailable");
        QTest::qWait(20);
        QVERIFY(m_fake.requests().isEmpty());
    }

    void editSendsCorrectedText() {
        Preferences prefs;
        prefs.textModel = QStringLiteral("gpt-4.1");
        prefs.custom = QStringLiteral("Use British spelling.");
        // The term is applied to the input before sending: "i use next js" becomes "i use
        // Next.js", and the rest, including the small i, stays for the model to correct.
        prefs.terms = {Term(QStringLiteral("Next.js"), QStringLiteral("next js"))};
        m_fake.enqueue(FakeAnswer::json(
            R"({"status":"completed","output":[{"type":"message","content":[{"type":"output_text","text":"I use Next.js."}]}]})"));
        const auto outcome = TaskRunner::run(
            OpenAI().edit(QStringLiteral("i use next js"), key, Style::custom, prefs, {}));
        QCOMPARE(TaskRunner::describe(outcome), "ok");
        QCOMPARE(*outcome.value, "I use Next.js.");

        const RecordedRequest& request = m_fake.requests().first();
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.target, "/v1/responses");
        QCOMPARE(request.header("Content-Type"), "application/json");
        QVERIFY2(!request.body.contains('\n'), "the body is compact JSON");
        // The whole object is compared, so leaving out store, or sending it as true, fails. The
        // instructions come from editInstruction itself, which means their wording is not checked
        // here.
        const QJsonObject expected{
            {"model", "gpt-4.1"},
            {"store", false},
            {"instructions", OpenAI::editInstruction(Style::custom, prefs)},
            {"input", "i use Next.js"},
        };
        QCOMPARE(QJsonDocument::fromJson(request.body).object(), expected);
    }

    void editAnswers_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        // The pieces are joined with nothing between them; the space in the result comes from the
        // end of "Hello, ".
        QTest::newRow("two messages joined") << QByteArray(R"({"status":"completed","output":[
            {"type":"message","content":[{"type":"output_text","text":"Hello, "}]},
            {"type":"message","content":[{"type":"output_text","text":"world."}]}]})")
                                             << "ok: Hello, world.";
        // The type of the output item decides, so text inside a reasoning item is left out even
        // though its content is marked output_text.
        QTest::newRow("reasoning ignored") << QByteArray(R"({"status":"completed","output":[
            {"type":"reasoning","content":[{"type":"output_text","text":"thinking"}]},
            {"type":"message","content":[{"type":"output_text","text":" Done. "}]}]})")
                                           << "ok: Done.";
        // A content entry counts if its type is output_text and its text is a string; the refusal
        // and the number 7 are passed over.
        QTest::newRow("other content ignored") << QByteArray(R"({"status":"completed","output":[
            {"type":"message","content":[{"type":"refusal","text":"no"},
             {"type":"output_text","text":7},{"type":"output_text","text":"yes"}]}]})")
                                               << "ok: yes";
        QTest::newRow("content not a list contributes nothing")
            << QByteArray(R"({"status":"completed","output":[
            {"type":"message","content":"raw"},
            {"type":"message","content":[{"type":"output_text","text":"kept"}]}]})")
            << "ok: kept";
        // One entry that is not an object discards the content of its message, including the good
        // text "lost" beside it, but later messages still count.
        QTest::newRow("content with a non-object contributes nothing")
            << QByteArray(R"({"status":"completed","output":[
            {"type":"message","content":[{"type":"output_text","text":"lost"},"x"]},
            {"type":"message","content":[{"type":"output_text","text":"kept"}]}]})")
            << "ok: kept";
        // Half an answer is refused, although usable text is present: the status must be exactly
        // "completed".
        QTest::newRow("incomplete") << QByteArray(R"({"status":"incomplete","output":[
            {"type":"message","content":[{"type":"output_text","text":"Half"}]}]})")
                                    << "malformed";
        QTest::newRow("no status") << QByteArray(R"({"output":[
            {"type":"message","content":[{"type":"output_text","text":"Hi"}]}]})")
                                   << "malformed";
        QTest::newRow("status not a string")
            << QByteArray(R"({"status":true,"output":[]})") << "malformed";
        QTest::newRow("output missing") << QByteArray(R"({"status":"completed"})") << "malformed";
        // At this level a wrong element fails the whole answer, while the same mistake inside a
        // message costs just that message.
        QTest::newRow("output with a non-object")
            << QByteArray(R"({"status":"completed","output":[1]})") << "malformed";
        // A completed answer without text is a failure, so an edit cannot silently replace the
        // user's words with nothing.
        QTest::newRow("no text at all")
            << QByteArray(R"({"status":"completed","output":[]})") << "malformed";
        QTest::newRow("only whitespace") << QByteArray(R"({"status":"completed","output":[
            {"type":"message","content":[{"type":"output_text","text":" \n"}]}]})")
                                         << "malformed";
    }
    void editAnswers() {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(outcomeOf(&OpenAI::editedIn, json.constData()), expected);
    }

    // Covers two kinds of failure through full calls: an HTTP error status, and a successful
    // status whose body the parser rejects. The second answer is queued once the first has been
    // used up.
    void failuresPassThrough() {
        m_fake.enqueue(FakeAnswer::json(R"({"error":{"message":"Incorrect API key"}})", 401));
        QCOMPARE(
            TaskRunner::describe(TaskRunner::run(OpenAI().transcribe(m_tone, key, "m", {}, {}))),
            "unauthorized");
        m_fake.enqueue(FakeAnswer::json(R"({"status":"completed","output":[]})"));
        QCOMPARE(TaskRunner::describe(TaskRunner::run(
                     OpenAI().edit(QStringLiteral("x"), key, Style::email, Preferences(), {}))),
                 "malformed");
    }

    void cancelDuringTranscription() {
        // Declared before the running task, so it is destroyed after it and the connection has a
        // server for as long as the task exists.
        StallingServer server(StallingServer::silent);
        qputenv("PARLINO_OPENAI_URL", server.base(QStringLiteral("v1/")).toUtf8());
        CancelToken cancel;
        // The client is a temporary: the request must not depend on it once started.
        auto running = TaskRunner::start(OpenAI().transcribe(m_tone, key, "m", {}, cancel));
        // Restored right after the start, before a failing check can leave the function, since
        // init does not reset it. The request must have taken its address by now, or the wait
        // below would fail.
        qputenv("PARLINO_OPENAI_URL", m_fake.base(QStringLiteral("v1/")).toUtf8());
        // Cancelling waits until the request has reached the server, so this tests a call in
        // progress and not one stopped before it began.
        QVERIFY(server.waitForRequest());
        cancel.cancel();
        // The server gives no answer, so the task can finish within these two seconds only because
        // of the cancellation.
        QVERIFY(running.wait(2000));
        QCOMPARE(TaskRunner::describe(running.outcome()), "cancelled");
    }

    // The client is destroyed at the end of the statement that starts the call, before the answer
    // is processed in wait. The request must therefore keep what it needs itself.
    void requestOutlivesTemporaryClient() {
        m_fake.enqueue(FakeAnswer::json(R"({"data":[{"id":"gpt-4.1"}]})"));
        auto running = TaskRunner::start(OpenAI().models(key, {}));
        QVERIFY(running.wait());
        QCOMPARE(TaskRunner::describe(running.outcome()), "ok");
    }
};

// A QCoreApplication is enough here: the network code needs an event loop but no windows.
QTEST_GUILESS_MAIN(OpenAITest)
#include "tst_openai.moc"
