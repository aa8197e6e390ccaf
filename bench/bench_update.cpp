// The user-interface thread during the software update: the longest gap
// between two ticks of a 1 ms timer while (a) a check waits for a slow
// vendor server, (b) a whole replacement downloads, verifies, copies and
// swaps a large program, (c) the checker is stopped while the server has not
// answered. The server (HTTPS on 127.0.0.1, a test authority) runs on a
// thread of its own.
//   dalu_bench_update [delay_ms=2000] [program_mb=40]

#include "maintenance/UpdateHttp.h"
#include "maintenance/UpdateSignature.h"
#include "maintenance/UpdateWindow.h"
#include "platform/VersionInfo.h"
#include "testlib/HttpsTestServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

using namespace dalu;

namespace {

QByteArray programBytes(const QString& version, qint64 size) {
    QByteArray bytes = QByteArray("\x7f"
                                  "ELF bench program\n") +
                       versionBlockMarker() + "ProductVersion=" + version.toLatin1() +
                       "\nMAJ=30/08/2025\n" + QByteArray(1, '\0');
    QByteArray fill(size - bytes.size(), '\0');
    for (qsizetype i = 0; i < fill.size(); ++i)
        fill[i] = char((i * 7919) >> 3);
    return bytes + fill;
}

// Runs the event loop until `done`, ticking every millisecond; returns the
// longest gap between two ticks, in ms.
struct Gaps {
    qint64 longest = 0;
    qint64 elapsed = 0;
};
Gaps measure(const std::function<bool()>& done, int limitMs = 120000) {
    QElapsedTimer clock, total;
    clock.start();
    total.start();
    Gaps g;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 gap = clock.restart();
        if (gap > 40 && qEnvironmentVariableIsSet("DALU_BENCH_GAPS"))
            std::printf("    gap %lld ms at %lld ms\n", gap, total.elapsed());
        g.longest = std::max(g.longest, gap);
    });
    tick.start(1);
    while (!done() && total.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    g.longest = std::max(g.longest, clock.elapsed());
    g.elapsed = total.elapsed();
    return g;
}

} // namespace

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    const int delay = argc > 1 ? QString(argv[1]).toInt() : 2000;
    const qint64 mb = argc > 2 ? QString(argv[2]).toLongLong() : 40;

    QTemporaryDir dir;
    const test::TestPki pki = test::makeTestPki(dir.path());
    if (!pki.ok) {
        std::fprintf(stderr, "no test certificates (openssl)\n");
        return 1;
    }
    UpdateHttp::addTrustedCaForTests({pki.ca});
    const UpdateSignature::KeyPair key = UpdateSignature::generate();
    UpdateSignature::replaceVendorKeyForTests(key.publicKey);

    const QString program = dir.filePath("DALU_TP");
    {
        QFile f(program);
        f.open(QIODevice::WriteOnly);
        f.write(programBytes("1.0.9.0", mb << 20));
    }
    const QByteArray fresh = programBytes("1.0.10.0", mb << 20);
    test::HttpsTestServer site(pki.serverCert, pki.serverKey);
    site.setFile("/LOGICIEL/Version.txt", "DALU_TP 30/08/2025 1.0.10.0 x;");
    site.setFile("/LOGICIEL/DALU_TP", fresh);
    site.setFile("/LOGICIEL/DALU_TP.sig",
                 UpdateSignature::toText(UpdateSignature::sign(fresh, key.secretKey)));

    UpdateSetup setup;
    setup.programFile = program;
    setup.serverAddress = QStringLiteral("127.0.0.1");
    setup.siteAddress = site.address();

    std::printf("update, GUI thread, server delay %d ms, program %lld MB\n", delay, mb);
    {
        // What the machine itself gives: the same timer with nothing to do.
        QElapsedTimer idle;
        idle.start();
        const Gaps g = measure([&] { return idle.elapsed() > 2000; });
        std::printf("  idle (baseline)            : %6lld ms, longest gap %3lld ms\n", g.elapsed,
                    g.longest);
    }
    {
        // (a) The periodic check against a slow server: fields filled, alert shown.
        site.setDelay(delay);
        TF_Telecharger_Mise_a_Jour window(setup);
        window.show();
        // Painted first: only the check is measured.
        QElapsedTimer paint;
        paint.start();
        while (paint.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        window.startChecking(false);
        const Gaps g = measure([&] { return window.alert()->isVisible(); });
        std::printf("  check (slow site)          : %6lld ms, longest gap %3lld ms\n", g.elapsed,
                    g.longest);

        // (b) The replacement: download, signature, copy, verification, swap.
        site.setDelay(0);
        bool restarted = false;
        window.setRestart([&](const QString&) { return restarted = true; });
        window.setTerminate([] {});
        window.onChecked(window.versions(), true);
        const Gaps r = measure([&] { return restarted || !window.Updating(); });
        std::printf("  replacement (%3lld MB)       : %6lld ms, longest gap %3lld ms%s\n", mb,
                    r.elapsed, r.longest, restarted ? "" : " (FAILED: not installed)");
    }
    {
        // (c) The end of the program while the server keeps its answer.
        site.setDelay(60000);
        auto* window = new TF_Telecharger_Mise_a_Jour(setup);
        window->startChecking(false);
        measure([&] { return !site.requests().isEmpty() && site.requests().size() >= 4; }, 3000);
        QElapsedTimer clock;
        clock.start();
        delete window;
        std::printf("  checker stopped at exit    : %6lld ms\n", clock.elapsed());
    }
    return 0;
}
