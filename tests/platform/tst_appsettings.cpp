// The settings file of this post: owner-only, and in the test suites never the
// real user's file.

#include "platform/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

using namespace dalu;

class TstAppSettings : public QObject {
    Q_OBJECT
private slots:
    void aTestWritesItsOwnFileOnlyOwnerReadable() {
        // An unset or empty XDG_CONFIG_HOME means ~/.config, which gives the path of the real
        // user's file.
        QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (configHome.isEmpty()) configHome = QDir::homePath() + "/.config";
        const QString real = configHome + "/DALU_TP/DALU_TP.conf";
        const QString path = AppSettings::filePath();
        // This must stand before the first write: on a failure the test ends here and the real
        // file stays untouched.
        QVERIFY2(path != real && path.contains("/.qttest/"), qPrintable(path));
        const QFileInfo realBefore(real);

        // Only a file made by this test is removed. The guard also runs when a check below fails
        // and returns early.
        const bool existed = QFile::exists(path);
        const auto cleanUp = qScopeGuard([&] {
            if (!existed) QFile::remove(path);
        });
        AppSettings::setValue("EssaiReglage", "valeur = 1");
        QCOMPARE(AppSettings::value("EssaiReglage", {}), QString("valeur = 1"));
        // The mask 0x0077 keeps the group bits (0x0070) and the other bits (0x0007); the owner's
        // are left out.
        QCOMPARE(QFileInfo(path).permissions() & 0x0077,
                 QFileDevice::Permissions()); // no group, no other
        QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).permissions() & 0x0077,
                 QFileDevice::Permissions());

        const QFileInfo realAfter(real);
        QCOMPARE(realAfter.exists(), realBefore.exists());
        if (realAfter.exists()) QCOMPARE(realAfter.lastModified(), realBefore.lastModified());
    }
};

QTEST_GUILESS_MAIN(TstAppSettings)
#include "tst_appsettings.moc"
