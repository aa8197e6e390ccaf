#pragma once
// A small HTTPS server on 127.0.0.1 for the update's suites and benchmark,
// on a thread of its own (so a test that waits does not hold it up). It
// serves files put in it by path, each answer after an optional delay, and
// keeps the paths asked. Its certificate comes from a test authority made
// with the openssl command line (makeTestPki).

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <memory>

namespace dalu::test {

struct TestPki {
    QSslCertificate ca;         // the test authority the client trusts
    QSslCertificate serverCert; // 127.0.0.1, signed by it
    QSslKey serverKey;
    QSslCertificate rogueCert; // 127.0.0.1, self-signed: not to be trusted
    QSslKey rogueKey;
    bool ok = false;
};
// Makes the keys and certificates in `folder`.
TestPki makeTestPki(const QString& folder);

class HttpsTestServer {
public:
    HttpsTestServer(const QSslCertificate& cert, const QSslKey& key);
    ~HttpsTestServer();

    quint16 port() const;
    QString address() const; // "https://127.0.0.1:<port>"
    void setFile(const QString& path, const QByteArray& body);
    void removeFile(const QString& path);
    // Milliseconds before each answer is sent.
    void setDelay(int ms);
    QStringList requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace dalu::test
