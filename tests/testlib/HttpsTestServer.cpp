/*
 * Makes throwaway certificates with openssl and answers HTTPS requests on a separate thread. The
 * constructor starts the thread and builds the server there; each connection goes to serve, which
 * reads one request header, looks the path up and sends the reply in pieces. The test thread
 * changes files and delay while the server thread reads them, so these and the request list are
 * shared under one lock. The destructor takes the server down on its own thread before stopping
 * it.
 */
#include "testlib/HttpsTestServer.h"

#include <QFile>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

namespace dalu::test {

namespace {

// Runs in `folder`, so the arguments can name files without a path. A program that cannot start,
// runs over a minute, crashes or exits with a code other than 0 gives false; its error output
// shows in the test's own.
bool openssl(const QString& folder, const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TestPki makeTestPki(const QString& folder) {
    // -nodes leaves the private keys without a passphrase, so QSslKey can load them below with
    // none given.
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    QFile ext(folder + QStringLiteral("/server.ext"));
    if (ext.open(QIODevice::WriteOnly))
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    // Closing writes the text out to disk; the third openssl run reads this file through -extfile.
    ext.close();
    TestPki pki;
    // The order matters: the authority's key must exist before it can sign server.csr, and the
    // first step that fails stops the rest. The rogue certificate names the same address as the
    // real one, so a client that refuses it does so for its issuer and not for a wrong host.
    pki.ok = openssl(folder, QStringList{"req", "-x509"} + ec +
                                 QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
                                             "-subj", "/CN=DALU Test CA", "-addext",
                                             "basicConstraints=critical,CA:TRUE", "-addext",
                                             "keyUsage=critical,keyCertSign,cRLSign"}) &&
             openssl(folder, QStringList{"req"} + ec +
                                 QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj",
                                             "/CN=127.0.0.1"}) &&
             openssl(folder, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey",
                              "ca.key", "-CAcreateserial", "-out", "server.pem", "-days", "2",
                              "-extfile", "server.ext"}) &&
             openssl(folder, QStringList{"req", "-x509"} + ec +
                                 QStringList{"-keyout", "rogue.key", "-out", "rogue.pem", "-days",
                                             "2", "-subj", "/CN=127.0.0.1", "-addext",
                                             "subjectAltName=IP:127.0.0.1"});
    if (!pki.ok) return pki;
    pki.ca = QSslCertificate(fileBytes(folder + QStringLiteral("/ca.pem")));
    pki.serverCert = QSslCertificate(fileBytes(folder + QStringLiteral("/server.pem")));
    pki.serverKey = QSslKey(fileBytes(folder + QStringLiteral("/server.key")), QSsl::Ec);
    pki.rogueCert = QSslCertificate(fileBytes(folder + QStringLiteral("/rogue.pem")));
    pki.rogueKey = QSslKey(fileBytes(folder + QStringLiteral("/rogue.key")), QSsl::Ec);
    // openssl may succeed and a file still not parse, so `ok` also requires that each certificate
    // and key was loaded.
    pki.ok = !pki.ca.isNull() && !pki.serverCert.isNull() && !pki.serverKey.isNull() &&
             !pki.rogueCert.isNull() && !pki.rogueKey.isNull();
    return pki;
}

struct HttpsTestServer::Impl {
    QThread thread;
    QObject anchor;               // moved to `thread`: calls run there
    QSslServer* server = nullptr; // lives on `thread`
    // Written once on the server thread while the constructor waits, and only read afterwards, so
    // it needs no lock.
    quint16 port = 0;
    // Guards files, requests and delay; mutable so that const readers can take it.
    mutable QMutex lock;
    QMap<QString, QByteArray> files;
    QStringList requests;
    int delay = 0;

    void serve(QTcpSocket* socket) {
        // A request may arrive in several reads; the shared buffer keeps what came so far between
        // calls and lives as long as the lambda does.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            // No blank line yet means the header is incomplete: wait for the next read.
            if (end < 0) return;
            // "GET /a.bin HTTP/1.1" splits into three parts and the path is the second. A line
            // with no space gives an empty path.
            const QList<QByteArray> line = buffer->left(buffer->indexOf("\r\n")).split(' ');
            buffer->clear();
            const QString path = line.size() > 1 ? QString::fromLatin1(line[1]) : QString();
            QByteArray reply;
            int wait = 0;
            {
                // The reply copies the body under the lock, so a later setFile or removeFile does
                // not touch an answer already under way.
                QMutexLocker l(&lock);
                requests << path;
                wait = delay;
                if (files.contains(path)) {
                    const QByteArray& body = files[path];
                    reply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                            "Content-Length: " +
                            QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
                            body;
                } else {
                    reply =
                        "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                }
            }
            // Sent in pieces as the previous ones leave: a large file written
            // at once would be encrypted whole before its first byte goes out.
            auto sent = std::make_shared<qsizetype>(0);
            auto* ssl = qobject_cast<QSslSocket*>(socket);
            // Each call sends at most one piece and the write signals call it again: a reply of
            // 600000 bytes goes out as 262144, 262144 and 75712. While more than one piece is
            // still queued it returns and leaves the work to a later signal.
            const auto more = [socket, reply, sent] {
                constexpr qsizetype kPiece = 256 * 1024;
                if (*sent >= reply.size() || socket->bytesToWrite() > kPiece) return;
                const qsizetype n = std::min(kPiece, reply.size() - *sent);
                socket->write(reply.constData() + *sent, n);
                *sent += n;
                // disconnectFromHost lets the queued bytes leave first, then closes, as the
                // Connection header announced.
                if (*sent >= reply.size()) socket->disconnectFromHost();
            };
            if (ssl) QObject::connect(ssl, &QSslSocket::encryptedBytesWritten, socket, more);
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
            // A timer rather than a sleep, so other connections are served during the delay. With
            // `socket` as context it is dropped if the client leaves and the socket is deleted.
            QTimer::singleShot(wait, socket, more);
        });
    }
};

HttpsTestServer::HttpsTestServer(const QSslCertificate& cert, const QSslKey& key)
    : d(std::make_unique<Impl>()) {
    d->thread.setObjectName(QStringLiteral("HttpsTestServer"));
    d->anchor.moveToThread(&d->thread);
    d->thread.start();
    // The server has to be created on the thread whose event loop will drive it. The blocking call
    // returns once it listens, so port() and address() can be used straight after construction.
    QMetaObject::invokeMethod(
        &d->anchor,
        [this, cert, key] {
            d->server = new QSslServer;
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            conf.setLocalCertificate(cert);
            conf.setPrivateKey(key);
            conf.setPeerVerifyMode(QSslSocket::VerifyNone);
            d->server->setSslConfiguration(conf);
            QObject::connect(d->server, &QTcpServer::pendingConnectionAvailable, d->server, [this] {
                while (QTcpSocket* s = d->server->nextPendingConnection())
                    d->serve(s);
            });
            // Port 0 lets the system pick a free one, so several servers can run side by side;
            // serverPort tells which it was.
            d->server->listen(QHostAddress::LocalHost, 0);
            d->port = d->server->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

HttpsTestServer::~HttpsTestServer() {
    // The server must be deleted on the thread it lives on, and the call needs that thread's event
    // loop still running, so it comes before quit. The wait then keeps Impl alive until the thread
    // has ended.
    QMetaObject::invokeMethod(
        &d->anchor, [this] { delete d->server; }, Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
}

quint16 HttpsTestServer::port() const {
    return d->port;
}

QString HttpsTestServer::address() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(d->port);
}

void HttpsTestServer::setFile(const QString& path, const QByteArray& body) {
    QMutexLocker l(&d->lock);
    // The key is compared with the path as it stands in the request line, so it starts with a
    // slash. A second body for the same path replaces the first.
    d->files[path] = body;
}

void HttpsTestServer::removeFile(const QString& path) {
    QMutexLocker l(&d->lock);
    d->files.remove(path);
}

void HttpsTestServer::setDelay(int ms) {
    QMutexLocker l(&d->lock);
    d->delay = ms;
}

// Returns a copy, in order of arrival; paths answered with 404 are in it too.
QStringList HttpsTestServer::requests() const {
    QMutexLocker l(&d->lock);
    return d->requests;
}

} // namespace dalu::test
