/*
 * Fetches files over HTTPS and blocks the calling thread until the answer is complete or given up.
 * get() runs a local event loop in which the reply's signals write the body to the sink, while a
 * timer watches the stop flag and the idle time; both ways out meet after the loop, where the
 * result is judged once. fetchText() makes the same request into memory, with a smaller limit.
 */
#include "maintenance/UpdateHttp.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

namespace dalu::UpdateHttp {

namespace {

// Guards the list below, which get() may read on one thread while another adds to it.
QMutex caLock;
QList<QSslCertificate>& extraCa() {
    static QList<QSslCertificate> list;
    return list;
}

} // namespace

// A prefix in the address is kept: "/maj/" loses its last slash, and with "/LOGICIEL/Version.txt"
// gives "/maj/LOGICIEL/Version.txt".
QUrl siteUrl(const QString& address, const QString& path) {
    QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty() || url.hasQuery() || url.hasFragment())
        return {};
    QString prefix = url.path();
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    url.setPath(prefix + path);
    return url;
}

void addTrustedCaForTests(const QList<QSslCertificate>& certificates) {
    QMutexLocker l(&caLock);
    extraCa() += certificates;
}

// On failure the sink may already hold part of the body, so the caller must discard it.
bool get(const QUrl& url, QIODevice& sink, const Options& o) {
    if (!url.isValid() || url.scheme() != QLatin1String("https")) return false;
    if (o.stop && o.stop->load()) return false;

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    {
        QMutexLocker l(&caLock);
        if (!extraCa().isEmpty()) ssl.addCaCertificates(extraCa());
    }
    request.setSslConfiguration(ssl);

    QNetworkReply* reply = manager.get(request);
    bool failed = false;
    qint64 written = 0;
    // Idle time, restarted by every sign of life: Qt's own transfer time-out
    // also ends a large download that keeps arriving.
    QElapsedTimer idle;
    idle.start();
    QEventLoop loop;
    const auto drain = [&] {
        if (failed) return;
        // Only the final answer's body counts (not a redirection's).
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200) return;
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty()) return;
        // The limit is tested before writing: with 4000 bytes written and a limit of 4096, a chunk
        // of 200 is refused whole.
        if (written + chunk.size() > o.maxBytes || sink.write(chunk) != chunk.size()) {
            // Set before abort(), which emits finished() itself, so that the drain after the loop
            // does nothing.
            failed = true;
            reply->abort();
            return;
        }
        written += chunk.size();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 got, qint64 total) {
        idle.restart();
        if (o.progress) o.progress(got, total);
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] { idle.restart(); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if ((o.stop && o.stop->load()) || idle.elapsed() > o.idleTimeoutMs) {
            failed = true;
            reply->abort();
        }
    });
    watch.start(50);
    // A quit() sent before exec() is lost, so a reply already finished must not enter the loop.
    if (!reply->isFinished()) loop.exec();
    watch.stop();
    // Takes what is left since the last readyRead; it can still set `failed`, so it comes before
    // the result.
    drain();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = !failed && reply->error() == QNetworkReply::NoError && status == 200;
    delete reply;
    return ok;
}

QByteArray fetchText(const QUrl& url, const std::atomic<bool>* stop) {
    QByteArray text;
    QBuffer buffer(&text);
    buffer.open(QIODevice::WriteOnly);
    Options o;
    o.stop = stop;
    o.maxBytes = 1024 * 1024;
    return get(url, buffer, o) ? text : QByteArray();
}

} // namespace dalu::UpdateHttp
