/*
 * Every request is recorded and answered within one call of handleRequest(), so a client that has
 * its reply can count on the request being in the list already. Answers leave the queue in the
 * order they were enqueued, one per request, and once it is empty the standing answer serves again
 * and again. Tests read the records afterwards or run the event loop in waitForRequests() until
 * enough have come.
 */
#include "FakeProvider.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QTest>

QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const {
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

FakeAnswer FakeAnswer::json(const QByteArray& body, int status) {
    return {status, body, {{"Content-Type", "application/json"}}};
}

// Works on a copy, so calls can be chained and the original stays as it was. A repeated name is
// appended, not replaced, which allows several Set-Cookie headers.
FakeAnswer FakeAnswer::with(const QByteArray& name, const QByteArray& value) const {
    FakeAnswer answer = *this;
    answer.headers.append({name, value});
    return answer;
}

FakeProvider::FakeProvider(QObject* parent) : QAbstractHttpServer(parent) {
    // Port 0 lets the system pick a free port, so parallel test runs don't collide; listen()
    // returns 0 on failure.
    m_port = listen(QHostAddress::LocalHost, 0);
    if (m_port == 0)
        qFatal("FakeProvider: cannot listen on 127.0.0.1");
}

QString FakeProvider::base(const QString& prefix) const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port) + prefix;
}

// The standing answer survives; only the records and queued answers go.
void FakeProvider::clear() {
    m_requests.clear();
    m_queue.clear();
}

bool FakeProvider::waitForRequests(int count, int timeoutMs) {
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMs);
}

bool FakeProvider::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const QUrl url = request.url();
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    const QMetaEnum methods = QMetaEnum::fromType<QHttpServerRequest::Method>();
    // The enum key is in mixed case, so "Get" becomes "GET".
    m_requests.append({QByteArray(methods.valueToKey(int(request.method()))).toUpper(), target,
                       request.headers(), request.body()});

    const FakeAnswer answer = m_queue.isEmpty() ? m_standing : m_queue.dequeue();
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(answer.status));
    responder.writeHeader("Content-Length", QByteArray::number(answer.body.size()));
    for (const auto& [name, value] : answer.headers)
        responder.writeHeader(name, value);
    responder.writeBody(answer.body);
    emit requestReceived();
    // True marks the request as handled, which keeps missingHandler() out of it.
    return true;
}

void FakeProvider::missingHandler(const QHttpServerRequest&, QTcpSocket*) {}
