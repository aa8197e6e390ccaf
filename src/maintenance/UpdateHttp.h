#pragma once
// The requests of the software update to the vendor's web server: HTTPS
// only, certificates verified, redirections followed only to HTTPS, no
// answer but status 200 used, a request given up after 5 s without any
// byte. Called from a worker thread (never from the user-interface thread:
// the calls wait for the network); each call runs its own event loop.

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>

class QIODevice;

namespace dalu::UpdateHttp {

// `path` ("/LOGICIEL/Version.txt") on the vendor's server `address` (the
// setting: "https://host[:port][/prefix]"). Empty for an address that is
// empty or not HTTPS: there is then nothing to ask.
QUrl siteUrl(const QString& address, const QString& path);

// Certificate authorities trusted besides the system's (a test's own).
void addTrustedCaForTests(const QList<QSslCertificate>& certificates);

struct Options {
    int idleTimeoutMs = 5000;
    qint64 maxBytes = 512LL * 1024 * 1024;
    const std::atomic<bool>* stop = nullptr; // gives the request up when set
    std::function<void(qint64 received, qint64 total)> progress;
};

// GET `url` into `sink`; true when the whole answer, with status 200, was
// written. Any failure (certificate, time-out, status, size, stop) is false.
bool get(const QUrl& url, QIODevice& sink, const Options& options = {});

// A small text (the version file); empty on any failure.
QByteArray fetchText(const QUrl& url, const std::atomic<bool>* stop = nullptr);

} // namespace dalu::UpdateHttp
