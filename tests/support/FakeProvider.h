#pragma once

// FakeProvider — a scripted provider service on 127.0.0.1 for tests of the provider clients and
// of the code that uses them.
//
// It listens on a free port, records every request it receives (method, target with query,
// headers, body) and answers each one with the next queued answer, or with the standing answer
// when the queue is empty (status 200 with "{}" until changed). Point a client at it through
// the provider's environment variable before the client is made (one server can stand in for
// all four providers; the path prefix tells their requests apart):
//
//     FakeProvider fake;
//     fake.enqueue(FakeAnswer::json(R"({"data":[{"id":"gpt-4.1"}]})"));
//     qputenv("PARLINO_OPENAI_URL", fake.base("v1/").toUtf8());
//     const auto outcome = TaskRunner::run(OpenAI().models("sk-test", {}));
//     QCOMPARE(fake.requests().size(), 1);
//     QCOMPARE(fake.requests()[0].target, "/v1/models");
//     QCOMPARE(fake.requests()[0].header("Authorization"), "Bearer sk-test");

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QQueue>
#include <QString>

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct RecordedRequest {
    QByteArray method; // "GET", "POST", …
    QByteArray target; // path and query as sent, e.g. "/v1/listen?model=nova-3"
    HeaderList headers;
    QByteArray body;

    // The first value of the header, the name compared without case; empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

struct FakeAnswer {
    int status = 200;
    QByteArray body = "{}";
    HeaderList headers; // sent as given besides Content-Length, e.g. Location or Set-Cookie

    // A JSON body with "Content-Type: application/json".
    static FakeAnswer json(const QByteArray& body, int status = 200);
    // This answer with one more header.
    FakeAnswer with(const QByteArray& name, const QByteArray& value) const;
};

class FakeProvider : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit FakeProvider(QObject* parent = nullptr);

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>/" followed by `prefix`, e.g. base("v1/").
    QString base(const QString& prefix = {}) const;

    void enqueue(const FakeAnswer& answer) { m_queue.enqueue(answer); }
    void setStandingAnswer(const FakeAnswer& answer) { m_standing = answer; }

    const QList<RecordedRequest>& requests() const { return m_requests; }
    void clear();
    // Runs the event loop until `count` requests have arrived in all.
    bool waitForRequests(int count, int timeoutMs = 5000);

signals:
    void requestReceived();

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    quint16 m_port = 0;
    QQueue<FakeAnswer> m_queue;
    FakeAnswer m_standing;
    QList<RecordedRequest> m_requests;
};
