// The demonstration site: made by the program's own generator in its own
// database file, every area filled (statements issued among them), opened
// with "DÉMONSTRATION" in the main window's title; a site's database is never
// touched, and a database that is not a demonstration site is never filled.

#include "app/DemoSite.h"
#include "data/Data1.h"
#include "data/DatabaseCreator.h"
#include "data/RowSet.h"
#include "data/Security.h"
#include "shell/MainWindow.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"

#include <QDir>
#include <QUuid>
#include <QtTest>

using namespace dalu;

class TstDemo : public QObject {
    Q_OBJECT
    test::TestDatabase site; // the real site of this post
    QString folder;
    ConnectionSettings demoSettings;

private slots:
    void initTestCase() {
        folder = test::TestDatabase::folder() + "/demo_" +
                 QUuid::createUuid().toString(QUuid::Id128).left(8);
        QVERIFY(QDir().mkpath(folder));
        QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
        demoSettings = test::TestDatabase::settingsFor(folder + "/" + demo::fileName());
    }

    void cleanupTestCase() {
        try {
            DatabaseCreator::drop(demoSettings);
        } catch (...) {
        }
        QDir(folder).removeRecursively();
    }

    void madeAndOpened() {
        // The site, with a project.
        Data1 siteData(nullptr, "site");
        QString error;
        QVERIFY2(siteData.connectC1(site.settings(), &error), qPrintable(error));
        test::fixture::project(siteData.C1(), 7);

        // A site on this server has its admin: his password is the site's.
        const bool adminBefore = security::userExists(siteData.C1(), "admin");
        const demo::Made made = demo::makeDemoSite(demoSettings, "Demo-Pass-1");
        if (adminBefore) QVERIFY(made.adminKept);
        QVERIFY2(made.ok, qPrintable(made.error));
        QVERIFY(!made.existed);
        QVERIFY(made.issued > 0);

        Data1 data(nullptr, "demo");
        QVERIFY2(data.connectC1(demoSettings, &error), qPrintable(error));
        QVERIFY(data.isDemonstration());
        for (const char* table :
             {"ENTREPRISE", "PROJET", "PROJET_CONTRAT", "PROJET_CONTRAT_BLOC",
              "PROJET_CONTRAT_BLOC_TRAVAUX", "PROJET_CONTRAT_SITUATION",
              "PROJET_CONTRAT_SITUATION_LIG", "SITUATION_EMISE", "PROJET_CONTRAT_PAIEMENT",
              "OUVRIER", "OUVRIER_JOURNEE", "OUVRIER_MITRAGE", "OUVRIER_VERSEMENT", "FOURNISSEUR",
              "ACHAT", "ACHAT_LIG", "COMPTES", "ENCAISSEMENT_DECAISSEMENT", "IDENTITE"})
            QVERIFY2(scalar(data.C1(), QString("SELECT COUNT(*) FROM %1").arg(table)).toInt() > 0,
                     table);
        QCOMPARE(scalar(data.C1(), "SELECT COUNT(*) FROM SITUATION_EMISE").toInt(), made.issued);
        // Drafts are left to try the statement screen on.
        QVERIFY(scalar(data.C1(), "SELECT COUNT(*) FROM PROJET_CONTRAT_SITUATION").toInt() >
                made.issued);
        // Ready for its users: admin is one of them (his server password is
        // the server's, shared by every database on it, so not checked here).
        QCOMPARE(scalar(data.C1(), "SELECT COUNT(*) FROM UTILISATEUR WHERE UTILISATEUR = 'admin'")
                     .toInt(),
                 1);

        TF_PRINCIPAL demoWindow(data);
        QVERIFY2(demoWindow.windowTitle().contains("DÉMONSTRATION"),
                 qPrintable(demoWindow.windowTitle()));
        TF_PRINCIPAL siteWindow(siteData);
        QCOMPARE(siteWindow.windowTitle(), TF_PRINCIPAL::caption());
        QVERIFY(!siteData.isDemonstration());

        // Made again: kept as it is.
        const demo::Made again = demo::makeDemoSite(demoSettings, "autre");
        QVERIFY(again.ok && again.existed);

        // The site was not touched.
        QCOMPARE(scalar(siteData.C1(), "SELECT COUNT(*) FROM PROJET").toInt(), 1);
        QVERIFY(scalar(siteData.C1(), "SELECT RDB$DESCRIPTION FROM RDB$DATABASE").isNull());
    }

    void neverFillsAnotherDatabase() {
        // A site's file name, and a database named like the demonstration's
        // that is not one: both refused, nothing written.
        const demo::Made named = demo::makeDemoSite(site.settings(), "x");
        QVERIFY(!named.ok);
        QVERIFY2(named.error.startsWith("La base de démonstration s'appelle DEMO_DALU_TP.FDB"),
                 qPrintable(named.error));

        const QString other = test::TestDatabase::folder() + "/other_" +
                              QUuid::createUuid().toString(QUuid::Id128).left(8);
        QVERIFY(QDir().mkpath(other));
        QFile::setPermissions(other, QFileDevice::Permissions(0x7777));
        const ConnectionSettings plain =
            test::TestDatabase::settingsFor(other + "/" + demo::fileName());
        DatabaseCreator::create(plain);
        const demo::Made refused = demo::makeDemoSite(plain, "x");
        QVERIFY(!refused.ok);
        QVERIFY2(refused.error.contains("n'est pas une base de démonstration"),
                 qPrintable(refused.error));
        Data1 data(nullptr, "plain");
        QString error;
        QVERIFY2(data.connectC1(plain, &error), qPrintable(error));
        QCOMPARE(scalar(data.C1(), "SELECT COUNT(*) FROM PROJET").toInt(), 0);
        QVERIFY(!data.isDemonstration());
        data.disconnectC1();
        DatabaseCreator::drop(plain);
        QDir(other).removeRecursively();
    }
};

QTEST_MAIN(TstDemo)
#include "tst_demo.moc"
