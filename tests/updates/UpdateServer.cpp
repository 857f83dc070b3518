/*
 * Answers HTTPS requests on a free loopback port from a table of prepared answers keyed by URL
 * path, with TLS set up before listening starts and a 404 for a path that has no entry.
 */
#include "UpdateServer.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>

UpdateServer::UpdateServer(const TestAuthority& authority) {
    sslSetup(authority.server, authority.serverKey);
    // Port 0 lets the system choose a free one; a returned 0 means failure.
    m_port = listen(QHostAddress::LocalHost, 0);
    if (m_port == 0)
        qFatal("UpdateServer: cannot listen on 127.0.0.1");
}

QString UpdateServer::url(const QString& path, const QString& host) const {
    return QStringLiteral("https://%1:%2%3").arg(host).arg(m_port).arg(path);
}

bool UpdateServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const QString path = request.url().path();
    // A new path starts at zero, so requests for unserved paths are counted too.
    ++m_requests[path];
    const ServedFile file = m_files.value(path, ServedFile{404, "not found", {}});
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(file.status));
    responder.writeHeader("Content-Length", QByteArray::number(file.body.size()));
    for (const auto& [name, value] : file.headers)
        responder.writeHeader(name, value);
    responder.writeBody(file.body);
    return true;
}
