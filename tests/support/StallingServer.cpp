/*
 * Connections are accepted into a list, and each socket carries its own progress in dynamic
 * properties: the bytes read so far, whether it is being trickled to, and how much has been
 * poured. A request counts once the blank line ending its head is in, and the mode then decides
 * what is written. Trickling is driven by one shared timer, flooding by the socket's own
 * bytesWritten signal. All of it depends on a running event loop, which the two wait methods
 * provide.
 */
#include "StallingServer.h"

#include <QTest>

StallingServer::StallingServer(Mode mode, std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), m_mode(mode) {
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("StallingServer: cannot listen on 127.0.0.1");
    connect(&m_server, &QTcpServer::newConnection, this, &StallingServer::accept);
    m_trickle.setInterval(interval);
    connect(&m_trickle, &QTimer::timeout, this, [this] {
        // The timer runs in every mode, but only trickle sets "answering", so the other modes
        // write nothing here.
        for (const QPointer<QTcpSocket>& socket : std::as_const(m_sockets)) {
            if (socket && socket->property("answering").toBool())
                socket->write("x");
        }
    });
    m_trickle.start();
}

QString StallingServer::base(const QString& prefix) const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()) + prefix;
}

bool StallingServer::waitForRequest(int timeoutMs) {
    return QTest::qWaitFor([&] { return m_requests > 0; }, timeoutMs);
}

// With no connection accepted yet this is true at once, so wait for the request first.
bool StallingServer::waitForDisconnect(int timeoutMs) {
    return QTest::qWaitFor(
        [&] {
            for (const QPointer<QTcpSocket>& socket : std::as_const(m_sockets)) {
                if (socket && socket->state() != QAbstractSocket::UnconnectedState)
                    return false;
            }
            return true;
        },
        timeoutMs);
}

void StallingServer::accept() {
    // One newConnection signal may stand for several pending connections, so all are drained.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_sockets.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // A head may arrive in pieces; they are joined until "\r\n\r\n" appears.
            QByteArray head = socket->property("head").toByteArray() + socket->readAll();
            socket->setProperty("head", head);
            if (socket->property("answering").toBool() || !head.contains("\r\n\r\n"))
                return;
            ++m_requests;
            if (m_mode == trickle) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                              "Content-Length: 1000000\r\n\r\n");
                socket->setProperty("answering", true);
            } else if (m_mode == flood) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                              "Connection: close\r\n\r\n{\"text\":\"");
                socket->setProperty("poured", 0);
                // Each write that drains the buffer calls pour() again, which tops it up until the
                // total is reached.
                connect(socket, &QTcpSocket::bytesWritten, socket, [socket] { pour(socket); });
                pour(socket);
            }
        });
    }
}

void StallingServer::pour(QTcpSocket* socket) {
    constexpr qint64 chunk = 64 * 1024;
    constexpr qint64 total = 64 * 1024 * 1024;
    // Only a little is queued at a time, so the client's reading sets the pace.
    qint64 poured = socket->property("poured").toLongLong();
    // Four chunks make 256 KiB: with 200 KiB waiting one more chunk goes in, with 256 KiB none.
    // The total is 1024 chunks.
    while (poured < total && socket->bytesToWrite() < 4 * chunk) {
        socket->write(QByteArray(chunk, 'a'));
        poured += chunk;
    }
    socket->setProperty("poured", poured);
}
