#pragma once

// StallingServer — a raw HTTP server on 127.0.0.1 that never completes an answer, for time-outs,
// cancellation and size limits. `silent` reads each request and never answers; `trickle`
// answers 200 with a Content-Length far larger than what follows and then sends one byte of
// body per interval, so data keeps moving but the body never completes; `flood` answers 200
// without a length and sends the start of a JSON object followed by 64 MiB of text as fast as
// the client takes it, then nothing more.
//
//     StallingServer server(StallingServer::silent);
//     qputenv("PARLINO_OPENAI_URL", server.base("v1/").toUtf8());
//     … start a request, server.waitForRequest(), cancel, then server.waitForDisconnect() …

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>

class StallingServer : public QObject {
    Q_OBJECT
public:
    enum Mode { silent, trickle, flood };

    explicit StallingServer(Mode mode,
                            std::chrono::milliseconds interval = std::chrono::milliseconds(100),
                            QObject* parent = nullptr);

    QString base(const QString& prefix = {}) const;
    // Requests whose head has arrived, in all.
    int requests() const { return m_requests; }
    bool waitForRequest(int timeoutMs = 5000);
    // Runs the event loop until every connection has been closed by the client.
    bool waitForDisconnect(int timeoutMs = 5000);

private:
    void accept();
    static void pour(QTcpSocket* socket);

    Mode m_mode;
    QTcpServer m_server;
    QTimer m_trickle;
    QList<QPointer<QTcpSocket>> m_sockets;
    int m_requests = 0;
};
