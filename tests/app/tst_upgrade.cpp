// The upgrade of a database made before the stored figures were kept: run
// beside the screen with its window, while another workstation saves
// measured work; killed halfway through `dalu_admin upgrade`, it is finished
// by the next start. Either way every stored figure ends equal to its sources
// and no mark of a fill under way is left.

#include "app/UpgradeWindow.h"
#include "data/Data1.h"
#include "data/DatabaseCreator.h"
#include "data/Record.h"
#include "data/RowSet.h"
#include "data/Schema.h"
#include "data/Upgrades.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"

#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace dalu;

namespace {
constexpr int kProjects = 120;
constexpr int kWorks = 8;

// Each stored figure beside what its sources give, as "where: stored / sources".
const char* kFigures[][2] = {
    {"SELECT 'situation ' || NUM_PROJET || '/' || N_SITUATION, HT_SITUATION,"
     " (SELECT SUM(L.QTE * B.PRIX_SOUS_TRAITANT) FROM PROJET_CONTRAT_SITUATION_LIG L"
     "  LEFT JOIN PROJET_CONTRAT_BLOC_TRAVAUX B ON B.NUM_PROJET = L.NUM_PROJET"
     "   AND B.NUM_CONTRAT = L.NUM_CONTRAT AND B.BLOC = L.BLOC AND B.TRAVAUX = L.TRAVAUX"
     "  WHERE L.NUM_PROJET = S.NUM_PROJET AND L.NUM_CONTRAT = S.NUM_CONTRAT"
     "   AND L.N_SITUATION = S.N_SITUATION) FROM PROJET_CONTRAT_SITUATION S",
     "statement amount"},
    {"SELECT 'works ' || NUM_P_C_B_T, REALISER, (SELECT SUM(M.QTE) FROM OUVRIER_MITRAGE M"
     " WHERE M.NUM_P_C_B_T = T.NUM_P_C_B_T) FROM PROJET_CONTRAT_BLOC_TRAVAUX T",
     "measured"},
    {"SELECT 'works ' || NUM_P_C_B_T, QTE_SITUATION, (SELECT SUM(L.QTE)"
     " FROM PROJET_CONTRAT_SITUATION_LIG L WHERE L.NUM_PROJET = T.NUM_PROJET"
     " AND L.NUM_CONTRAT = T.NUM_CONTRAT AND L.BLOC = T.BLOC AND L.TRAVAUX = T.TRAVAUX)"
     " FROM PROJET_CONTRAT_BLOC_TRAVAUX T",
     "billed"},
    {"SELECT 'contract ' || NUM_PROJET, HT_MARCHE, (SELECT SUM(B.QTE * B.PRIX_SOUS_TRAITANT)"
     " FROM PROJET_CONTRAT_BLOC_TRAVAUX B WHERE B.NUM_PROJET = C.NUM_PROJET"
     " AND B.NUM_CONTRAT = C.NUM_CONTRAT) FROM PROJET_CONTRAT C",
     "contract amount"},
    {"SELECT 'contract ' || NUM_PROJET, PAIEMENT_VALIDE, (SELECT SUM(P.MONTANT)"
     " FROM PROJET_CONTRAT_PAIEMENT P WHERE P.NUM_PROJET = C.NUM_PROJET"
     " AND P.NUM_CONTRAT = C.NUM_CONTRAT AND P.VALIDE = 1) FROM PROJET_CONTRAT C",
     "payments"},
    {"SELECT 'project ' || NUM_PROJET, MONTANT_FRAIS, (SELECT SUM(M.MONTANT)"
     " FROM ENCAISSEMENT_DECAISSEMENT M WHERE M.NUM_PROJET = P.NUM_PROJET"
     " AND M.CATEGORIE = 'FRAIS') FROM PROJET P",
     "expenses"},
};

// Empty when every stored figure and stored table equals its sources.
QString mismatches(const QSqlDatabase& db) {
    QStringList out;
    for (const auto& f : kFigures) {
        const RowSet rs = RowSet::fetch(db, QString::fromLatin1(f[0]));
        for (int r = 0; r < rs.rowCount(); ++r) {
            const QVariant stored = rs.value(r, 1), sources = rs.value(r, 2);
            if (stored.isNull() != sources.isNull() ||
                qAbs(stored.toDouble() - sources.toDouble()) > 1e-6)
                out << QString("%1 %2: %3 stored, %4 from its rows")
                           .arg(rs.value(r, 0).toString(), f[1], stored.toString(),
                                sources.toString());
        }
    }
    for (const StoredTable& t : schema::storedTables()) {
        const int apart = scalar(db, schema::storedDifferences(t)).toInt();
        if (apart) out << QString("%1: %2 pairs apart").arg(t.name).arg(apart);
    }
    return out.mid(0, 10).join("; ");
}

int marks(const QSqlDatabase& db) {
    return scalar(db, "SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME "
                      "STARTING WITH 'UPG_'")
        .toInt();
}
} // namespace

class TstUpgrade : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    QSqlDatabase owner() { return tdb.other(); }

    // The database as the version before the stored figures made it: their
    // triggers, procedures, tables, indexes and columns gone.
    void makeOld() {
        QSqlDatabase db = owner();
        const auto names = [&](const char* sql) {
            QStringList out;
            const RowSet rs = RowSet::fetch(db, sql);
            for (int r = 0; r < rs.rowCount(); ++r)
                out << rs.value(r, 0).toString().trimmed();
            return out;
        };
        // The triggers that keep the stored figures, and those that keep an
        // issued statement as it was (they read the figures; an older
        // database had neither).
        for (const QString& t : names("SELECT RDB$TRIGGER_NAME FROM RDB$TRIGGERS WHERE "
                                      "RDB$TRIGGER_NAME STARTING WITH 'TS_' OR "
                                      "RDB$TRIGGER_NAME STARTING WITH 'SE_'"))
            tdb.otherExec("DROP TRIGGER " + t);
        for (const QString& p : names("SELECT RDB$PROCEDURE_NAME FROM RDB$PROCEDURES WHERE "
                                      "RDB$PROCEDURE_NAME STARTING WITH 'TS_'"))
            tdb.otherExec("DROP PROCEDURE " + p);
        for (const StoredTable& t : schema::storedTables())
            tdb.otherExec("DROP TABLE " + t.name);
        for (const QString& i : names("SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE "
                                      "RDB$INDEX_NAME STARTING WITH 'IX_TS_'"))
            tdb.otherExec("DROP INDEX " + i);
        for (const StoredFigure& f : schema::storedFigures())
            tdb.otherExec(QString("ALTER TABLE %1 DROP %2").arg(f.table, f.column));
        tdb.other().close();
        QVERIFY(!upgrades::pending(owner()).empty());
    }

    // A measured work saved as the work log's editor does, on another
    // workstation's connection.
    bool saveMeasuredWork(int pcbt, QString* error) {
        Record r = Record::append("OUVRIER_MITRAGE");
        r.numberOnPost("NUM_OPERATION");
        r.setValue("OUVRIER", "ALI");
        r.setValue("DATE_OP", QDateTime(QDate(2025, 5, 2), QTime(8, 0)));
        r.setValue("QTE", 2.5);
        r.setValue("PRIX", 40);
        r.setValue("TOTAL", 100);
        r.setValue("NUM_P_C_B_T", pcbt);
        return r.post(owner(), "ALI", error);
    }

private slots:
    void initTestCase() {
        QSqlDatabase db = owner();
        test::fixture::client(db, 1);
        test::fixture::worker(db, "ALI");
        test::fixture::account(db, "CAISSE");
        test::fixture::category(db, "FRAIS");
        for (int w = 1; w <= kWorks; ++w)
            test::fixture::works(db, QString("T%1").arg(w));
        // Projects with a contract, a block, works with measured work and a
        // statement billing them, a payment and an expense; one project
        // without any of it.
        tdb.otherExec(QString(R"(EXECUTE BLOCK AS
DECLARE p INT = 1; DECLARE w INT; DECLARE n INT = 0;
BEGIN
  WHILE (p <= %1) DO BEGIN
    INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (:p, 1, 'PROJET ' || :p);
    INSERT INTO PROJET_CONTRAT (NUM_PROJET, NUM_CONTRAT) VALUES (:p, 1);
    INSERT INTO PROJET_CONTRAT_BLOC (NUM_PROJET, NUM_CONTRAT, BLOC) VALUES (:p, 1, 'BLOC A');
    INSERT INTO PROJET_CONTRAT_SITUATION (NUM_PROJET, NUM_CONTRAT, N_SITUATION) VALUES (:p, 1, 1);
    w = 1;
    WHILE (w <= %2) DO BEGIN
      n = n + 1;
      INSERT INTO PROJET_CONTRAT_BLOC_TRAVAUX (NUM_PROJET, NUM_CONTRAT, BLOC, TRAVAUX, QTE,
        PRIX_SOUS_TRAITANT, NUM_P_C_B_T) VALUES (:p, 1, 'BLOC A', 'T' || :w, 10 + :w, 100.25 * :w, :n);
      INSERT INTO OUVRIER_MITRAGE (NUM_OPERATION, DATE_OP, OUVRIER, QTE, PRIX, TOTAL, NUM_P_C_B_T)
        VALUES (:n, '2025-04-01', 'ALI', 1.5 * :w, 10, 15 * :w, :n);
      INSERT INTO PROJET_CONTRAT_SITUATION_LIG (NUM_PROJET, NUM_CONTRAT, N_SITUATION, BLOC,
        TRAVAUX, QTE) VALUES (:p, 1, 1, 'BLOC A', 'T' || :w, 0.5 * :w);
      w = w + 1;
    END
    INSERT INTO PROJET_CONTRAT_PAIEMENT (NUM_PROJET, NUM_CONTRAT, NUM_PAIEMENT, DATE_PAIEMENT,
      MODE_REGLEMENT, COMPTE1, VALIDE, MONTANT) VALUES (:p, 1, 1, '2025-03-01', 'Espèces', 'CAISSE', 1, 1000 + :p);
    INSERT INTO ENCAISSEMENT_DECAISSEMENT (NUM, CATEGORIE, COMPTE1, MONTANT,
      ENCAISSEMENT_DECAISSEMENT, NUM_PROJET, DATE_OP) VALUES (:p, 'FRAIS', 'CAISSE', 50 + :p,
      'Decaissement', :p, '2025-03-02');
    p = p + 1;
  END
  INSERT INTO PROJET (NUM_PROJET, NUM_ENTREPRISE, PROJET) VALUES (:p, 1, 'VIDE');
END)")
                          .arg(kProjects)
                          .arg(kWorks));
        QCOMPARE(mismatches(db), QString());
    }

    // Killed in the middle of a fill: some works rows hold their figures,
    // others none; the next start finishes from there.
    void interruptedUpgradeCompletesAtTheNextStart() {
        makeOld();
        QProcess admin;
        admin.setProcessChannelMode(QProcess::SeparateChannels);
        admin.start(DALU_ADMIN_EXE, {"upgrade", tdb.settings().database, tdb.settings().server,
                                     "--batch", "1"});
        QVERIFY2(admin.waitForStarted(), qPrintable(admin.errorString()));
        // "étape k/n : Quantités …" then one "  done / total (p %)" line per batch.
        const QRegularExpression count(R"(^\s+(\d+) / (\d+) )");
        bool inWorks = false, killed = false;
        QByteArray seen;
        while (!killed && admin.state() == QProcess::Running) {
            admin.waitForReadyRead(100);
            while (admin.canReadLine()) {
                const QString line = QString::fromUtf8(admin.readLine());
                seen += line.toUtf8();
                if (line.contains(QStringLiteral("étape"))) inWorks = line.contains("Quantités");
                const auto m = count.match(line);
                if (inWorks && m.hasMatch() && m.captured(1).toInt() > 3 * kWorks &&
                    m.captured(1).toInt() < m.captured(2).toInt() / 2) {
                    admin.kill();
                    killed = true;
                    break;
                }
            }
        }
        admin.waitForFinished();
        QVERIFY2(killed, seen.constData());
        QVERIFY(marks(owner()) > 0);
        const int filled =
            scalar(owner(), "SELECT COUNT(*) FROM PROJET_CONTRAT_BLOC_TRAVAUX WHERE REALISER IS "
                            "NOT NULL")
                .toInt();
        QVERIFY2(filled > 0 && filled < kProjects * kWorks, qPrintable(QString::number(filled)));
        tdb.other().close();

        // The next start: the program's own connection as the owner.
        Data1 data;
        QString error;
        QVERIFY2(data.connectC1(tdb.settings(), &error), qPrintable(error));
        QVERIFY(upgrades::pending(data.C1()).empty());
        QCOMPARE(marks(data.C1()), 0);
        QCOMPARE(mismatches(data.C1()), QString());
    }

    // At the first start the upgrade runs beside the screen, its window says
    // how far it is, the desktop answers, and another workstation saves
    // measured work meanwhile without failing.
    void anotherPostSavesDuringTheUpgrade() {
        makeOld();
        upgrades::setBatchRows(kWorks);
        QStringList failures;
        int saved = 0;
        QStringList steps;
        bool counted = false;
        QTimer poster;
        poster.setInterval(15);
        int next = 0;
        QObject::connect(&poster, &QTimer::timeout, [&] {
            QString error;
            // Works rows spread over every project, so that some are the
            // ones the upgrade writes at that moment.
            next = (next + 37) % (kProjects * kWorks);
            if (saveMeasuredWork(next + 1, &error))
                ++saved;
            else
                failures << error;
            if (UpgradeWindow* w = upgradeWindow()) {
                if (!steps.contains(w->stepText())) steps << w->stepText();
                counted = counted || (!w->countText().isEmpty() && w->bar()->value() > 0);
            }
        });
        QString error;
        bool shown = false;
        const bool ok = UpgradeWindow::runPending(tdb.settings(), &error, [&](UpgradeWindow* w) {
            shown = w->isVisible() && w->windowTitle() == UpgradeWindow::title();
            poster.start();
        });
        poster.stop();
        upgrades::setBatchRows(500);
        QVERIFY2(ok, qPrintable(error));
        QVERIFY(shown);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join("\n")));
        QVERIFY2(saved >= 5, qPrintable(QString::number(saved)));
        QVERIFY2(steps.filter("Quantités").size() == 1, qPrintable(steps.join("\n")));
        QVERIFY(counted);
        QVERIFY(!upgradeWindow());
        tdb.other().close();
        QStringList left;
        for (const upgrades::Step* s : upgrades::pending(owner()))
            left << s->name;
        QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
        QCOMPARE(marks(owner()), 0);
        QCOMPARE(mismatches(owner()), QString());
        // Nothing left for the program's own connection but the quick checks.
        QVERIFY(UpgradeWindow::runPending(tdb.settings(), &error, [&](UpgradeWindow*) {
            QFAIL("a window for nothing to do");
        }));
    }
};

QTEST_MAIN(TstUpgrade)
#include "tst_upgrade.moc"
