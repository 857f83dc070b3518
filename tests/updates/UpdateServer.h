#pragma once

// A release host on 127.0.0.1 over HTTPS: serves the feed and files at set paths, answers a
// path with a redirect when told, and counts the requests for each path.

#include "TestCrypto.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QUrl>

struct ServedFile {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

class UpdateServer : public QAbstractHttpServer {
public:
    explicit UpdateServer(const TestAuthority& authority);

    // https://127.0.0.1:<port><path>, or the same server named `host`.
    QString url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const;
    void serve(const QString& path, const QByteArray& body) { m_files[path] = {200, body, {}}; }
    void redirect(const QString& path, const QString& to) {
        m_files[path] = {302, {}, {{"Location", to.toUtf8()}}};
    }
    void answer(const QString& path, ServedFile file) { m_files[path] = std::move(file); }
    int requests(const QString& path) const { return m_requests.value(path); }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    quint16 m_port = 0;
    QHash<QString, ServedFile> m_files;
    QHash<QString, int> m_requests;
};
