// The journal screen on the real server: the changes another workstation
// saves arrive through EV_JOURNAL with who made them; the period (half-open),
// user, table and key filters; a row's history; the before/after pane with
// its changed lines; the printout and the spreadsheet holding the rows
// shown; and the screen refused to a user without its task.

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/FbClient.h"
#include "data/Record.h"
#include "data/RowSet.h"
#include "data/Security.h"
#include "maintenance/OpenFile.h"
#include "reports/ReportFixtures.h"
#include "reports/ReportPreview.h"
#include "shell/JournalDetail.h"
#include "shell/JournalQueries.h"
#include "shell/JournalScreen.h"
#include "shell/ScreenRegistry.h"
#include "shell/UsersRight.h"
#include "testlib/Fixtures.h"
#include "testlib/TestDatabase.h"
#include "testlib/Typing.h"
#include "ui/DataGrid.h"
#include "ui/DateEdit.h"
#include "ui/Messages.h"
#include "ui/Modal.h"
#include "ui/PeriodBox.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace dalu;
using dalu::test::retype;

namespace {

// Goes by the grid's visible rows, in their order, so filtering and sorting count. It takes the
// display text, not the stored value.
QStringList column(const DataGrid* g, const QString& field) {
    QStringList out;
    for (int r : g->visibleRows())
        out << g->displayText(r, g->columnIndex(field));
    return out;
}

// "OPERATION TABLE CLE" of each row shown, in order.
QStringList shown(const DataGrid* g) {
    QStringList out;
    for (int r : g->visibleRows())
        out << QStringLiteral("%1 %2 %3")
                   .arg(g->value(r, "OPERATION").toString(), g->value(r, "TABLE_NOM").toString(),
                        g->value(r, "CLE").toString());
    return out;
}

// Each date is typed and then left with Tab, as a user would do it, so the box finishes its edit
// before the next one starts. Dates are given as dd/MM/yyyy.
void setPeriod(TF_JOURNAL& s, const QString& du, const QString& au) {
    retype(s.periodBox()->duBox(), du);
    QTest::keyClick(s.periodBox()->duBox(), Qt::Key_Tab);
    retype(s.periodBox()->auBox(), au);
    QTest::keyClick(s.periodBox()->auBox(), Qt::Key_Tab);
}

// setText alone does not emit editingFinished, so the signal is sent by hand to make the screen
// take the new key.
void setKey(TF_JOURNAL& s, const QString& key) {
    s.keyBox()->setText(key);
    emit s.keyBox()->editingFinished();
}

} // namespace

// The tests share one database, one Data1 and the journal rows written at the start, and some of
// them add rows or users. The fixture rows are dated 2020, so a test that sets a 2020 period does
// not see the rows saved at today's date by savesOfAnotherPostArrive.
class TstJournal : public QObject {
    Q_OBJECT
    test::TestDatabase tdb;
    // Declared after tdb, so it is destroyed first and its connection does not outlive the test
    // database object.
    Data1 data1;
    // Receives the PDF and the spreadsheet. It is deleted with the test object unless initTestCase
    // turns that off.
    QTemporaryDir dir;
    QStringList made; // server users to drop at the end

    QSqlDatabase db() { return data1.C1(); }

    // A journal row as the triggers write it, but dated `at` and made by
    // `user`: the journal's own trigger stamps the server's time and the
    // connected user, so the fixture sets it aside while it writes.
    void entry(const QDateTime& at, const QString& user, const QString& table, const QString& op,
               const QString& key, const QVariant& avant = {}, const QVariant& apres = {}) {
        // NUM is drawn from the sequence in the statement itself, because the trigger is inactive
        // while the fixture writes. A text left out arrives as a null variant and is stored as
        // NULL: an addition has no AVANT, a deletion no APRES.
        exec(db(),
             "INSERT INTO JOURNAL (NUM, DATE_HEURE, UTILISATEUR, POSTE, TABLE_NOM, OPERATION, CLE, "
             "AVANT, APRES) VALUES (NEXT VALUE FOR SEQ_JOURNAL, ?, ?, 'BUREAU-2 192.168.1.20', ?, "
             "?, ?, ?, ?)",
             {at, user, table, op, key, avant, apres});
    }

    // A database user holding `tasks`, made as the users screen makes him.
    QString user(const QString& stem, const QStringList& tasks) {
        // The name to use afterwards is the one returned, not the stem. It is also noted in
        // `made`, so cleanupTestCase drops the user.
        const QString name = test::fixture::databaseUser(db(), stem, tasks, "Secret-1");
        made << name;
        return name;
    }

    // The dates sit on the edges of March 2020: one second before it starts, its first instant,
    // its middle, its last second, and the first instant of April. A period that is one second too
    // wide or too narrow at either end changes the rows found.
    void fixtureRows() {
        exec(db(), "ALTER TRIGGER JR_JOURNAL_NUM INACTIVE");
        // Puts the trigger back on whichever way the function is left, an exception included.
        // Later tests need it: savesOfAnotherPostArrive checks the user and the post recorded with
        // real saves.
        const auto stamp = qScopeGuard([this] { exec(db(), "ALTER TRIGGER JR_JOURNAL_NUM ACTIVE"); });
        const auto at = [](int m, int d, int h, int min, int s) {
            return QDateTime(QDate(2020, m, d), QTime(h, min, s));
        };
        // The key ends in 112 on purpose: a search for "12" finds it, while a search for "num=12"
        // does not.
        entry(at(2, 29, 23, 59, 59), "karim", "OUVRIER_VERSEMENT", "Ajout", "NUM_VERSEMENT=112");
        entry(at(3, 1, 0, 0, 0), "amina", "ENCAISSEMENT_DECAISSEMENT", "Ajout", "NUM=12", {},
              "NUM=12\nMONTANT=100\nMOTIF=Ciment\nOBSERVATION=ligne 1\nligne 2");
        // Before and after are the same here, a modification that changed no column. It is also
        // the only COMPTES row, which the table filter relies on.
        entry(at(3, 15, 10, 0, 0), "amina", "COMPTES", "Modification", "COMPTE1=BNA",
              "COMPTE1=BNA\nSOLDE_INITIAL=5000", "COMPTE1=BNA\nSOLDE_INITIAL=5000");
        // Two columns differ: MONTANT goes from 100 to 150 and OBSERVATION gains a third line.
        // aRowsHistoryAndItsChanges expects exactly these two to be marked.
        entry(at(3, 31, 23, 59, 59), "karim", "ENCAISSEMENT_DECAISSEMENT", "Modification",
              "NUM=12", "NUM=12\nMONTANT=100\nMOTIF=Ciment\nOBSERVATION=ligne 1\nligne 2",
              "NUM=12\nMONTANT=150\nMOTIF=Ciment\nOBSERVATION=ligne 1\nligne 2\nligne 3");
        entry(at(4, 1, 0, 0, 0), "karim", "ENCAISSEMENT_DECAISSEMENT", "Suppression", "NUM=12",
              "NUM=12\nMONTANT=150\nMOTIF=Ciment\nOBSERVATION=ligne 1\nligne 2\nligne 3", {});
    }

    // Returns null when the window does not appear in time, and the caller checks it with QVERIFY.
    // That macro leaves with a plain return, so it cannot be used in a function that returns a
    // value.
    std::unique_ptr<TF_JOURNAL> openScreen() {
        auto s = std::make_unique<TF_JOURNAL>(data1);
        s->show();
        if (!QTest::qWaitForWindowExposed(s.get())) return nullptr;
        s->activateWindow();
        return s;
    }

private slots:
    // Runs once before the tests, and a failure here keeps them from running. The order matters:
    // the connection first, then the current user, then the rows written through that connection.
    void initTestCase() {
        QVERIFY(dir.isValid());
        // Being set is enough, even to an empty value. The folder's path is then printed so that
        // the files can be found.
        if (qEnvironmentVariableIsSet("DALU_KEEP_TEST_FILES")) {
            dir.setAutoRemove(false);
            qInfo("printouts kept in %s", qPrintable(dir.path()));
        }
        QString error;
        QVERIFY2(data1.connectC1(tdb.settings(), &error), qPrintable(error));
        QVERIFY(data1.setCurrentUser("admin"));
        fixtureRows();
    }

    void cleanupTestCase() {
        // A DbError on one user is swallowed so that the remaining ones are still dropped.
        for (const QString& name : made) {
            try {
                security::dropUser(db(), name);
            } catch (const DbError&) {
            }
        }
    }

    // A row's text read back column by column: a value on several lines
    // stays one value; a column the row before lacked is a change.
    void beforeAndAfterSideBySide() {
        // The line "b=c" has the shape of a column and its value, yet it must stay inside
        // OBSERVATION: an equals sign alone does not start a new column.
        const QList<journal::Field> f = journal::compare(
            "ENCAISSEMENT_DECAISSEMENT", "NUM=7\nMOTIF=Sable\nOBSERVATION=a\nMONTANT=1",
            "NUM=7\nMOTIF=Sable\nOBSERVATION=a\nb=c\nMONTANT=2\nNUM_PROJET=3");
        // Each field is flattened to "column|before|after|mark", with a star when it changed.
        // MONTANT going from 1 to 2 gives "MONTANT|1|2|*", and NUM_PROJET, absent before, gives
        // "NUM_PROJET||3|*".
        QStringList seen;
        for (const journal::Field& x : f)
            seen << QStringLiteral("%1|%2|%3|%4").arg(x.column, x.before, x.after,
                                                      x.changed() ? "*" : "");
        QCOMPARE(seen, QStringList({"NUM|7|7|", "MOTIF|Sable|Sable|", "OBSERVATION|a|a\nb=c|*",
                                    "MONTANT|1|2|*", "NUM_PROJET||3|*"}));
    }

    // A large journal is read through its indexes: the period walks the
    // descending date index whatever else is chosen; a history the key's.
    void readsUseTheIndexes_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::newRow("period") << "" << "" << "";
        QTest::newRow("user") << "karim" << "" << "";
        QTest::newRow("table") << "" << "COMPTES" << "";
        QTest::newRow("everything") << "karim" << "COMPTES" << "BNA";
    }
    void readsUseTheIndexes() {
        QFETCH(QString, user);
        QFETCH(QString, table);
        QFETCH(QString, key);
        QVariantList params;
        const journal::Filter f{{QDate(2020, 3, 1), QDate(2020, 3, 31)}, user, table, key};
        // rowsSql returns the statement and fills `params`, but the plan is asked for the text
        // alone. In a Firebird plan NATURAL means reading the whole table, so its absence matters
        // as much as the presence of the date index.
        const QString plan = fb::plan(tdb.settings(), journal::rowsSql(f, &params));
        QVERIFY2(plan.contains("IX_JOURNAL_DATE") && !plan.contains("NATURAL"), qPrintable(plan));
        const QString history = fb::plan(tdb.settings(), journal::historySql());
        QVERIFY2(history.contains("IX_JOURNAL_CLE"), qPrintable(history));
    }

    // Newest first over the period, "Au" counting its whole day and not
    // the next midnight; then by user, table and a text of the key.
    void filters_data() {
        QTest::addColumn<QString>("du");
        QTest::addColumn<QString>("au");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("rows");
        const QString add = "Ajout ENCAISSEMENT_DECAISSEMENT NUM=12";
        const QString mod = "Modification ENCAISSEMENT_DECAISSEMENT NUM=12";
        const QString del = "Suppression ENCAISSEMENT_DECAISSEMENT NUM=12";
        const QString compte = "Modification COMPTES COMPTE1=BNA";
        const QString versement = "Ajout OUVRIER_VERSEMENT NUM_VERSEMENT=112";
        // The rows of 1 March 00:00:00 and 31 March 23:59:59 are both in. Those of 29 February
        // 23:59:59 and 1 April 00:00:00 are both out.
        QTest::newRow("March, half-open")
            << "01/03/2020" << "31/03/2020" << "" << "" << "" << QStringList{mod, compte, add};
        // Moving "Au" to 1 April brings in the deletion stamped at that day's midnight, which the
        // case above leaves out.
        QTest::newRow("one day more") << "01/03/2020" << "01/04/2020" << "" << "" << ""
                                      << QStringList{del, mod, compte, add};
        QTest::newRow("by user") << "01/02/2020" << "30/04/2020" << "karim" << "" << ""
                                 << QStringList{del, mod, versement};
        QTest::newRow("by table") << "01/02/2020" << "30/04/2020" << "" << "COMPTES" << ""
                                  << QStringList{compte};
        // The lower-case text must find "NUM=12", and must not find "NUM_VERSEMENT=112", where
        // "12" does not directly follow the equals sign.
        QTest::newRow("key, any case") << "01/02/2020" << "30/04/2020" << "" << "" << "num=12"
                                       << QStringList{del, mod, add};
        // "12" is looked for anywhere in the key, so 112 matches too. The addition of NUM=12 also
        // matches, but amina made it and the user filter drops it.
        QTest::newRow("key and user") << "01/02/2020" << "30/04/2020" << "karim" << "" << "12"
                                      << QStringList{del, mod, versement};
        QTest::newRow("nothing") << "01/01/2019" << "31/12/2019" << "" << "" << ""
                                 << QStringList{};
    }
    void filters() {
        QFETCH(QString, du);
        QFETCH(QString, au);
        QFETCH(QString, user);
        QFETCH(QString, table);
        QFETCH(QString, key);
        QFETCH(QStringList, rows);
        auto s = openScreen();
        QVERIFY(s);
        QCOMPARE(s->windowTitle(), QString("Journal des modifications"));
        setPeriod(*s, du, au);
        // The filter keeps the two dates as typed, the last day included. The step to the
        // following midnight is not visible in it.
        QCOMPARE(s->filter().period, (Period{QDate::fromString(du, "dd/MM/yyyy"),
                                             QDate::fromString(au, "dd/MM/yyyy")}));
        // The choice is found by the item's data rather than its label. A value that is not
        // offered gives -1, which leaves the box with no current item.
        if (!user.isEmpty()) s->userBox()->setCurrentIndex(s->userBox()->findData(user));
        if (!table.isEmpty()) s->tableBox()->setCurrentIndex(s->tableBox()->findData(table));
        setKey(*s, key);
        QCOMPARE(shown(s->grid()), rows);
        // The footer under the date column counts the rows, and reads "0" in the case that finds
        // nothing.
        QCOMPARE(s->grid()->footerText("DATE_HEURE"), QString::number(rows.size()));
    }

    // Another workstation saves as its own database user: the rows arrive
    // by event, named after him and his post, the newest current, its
    // before/after read for it alone.
    void savesOfAnotherPostArrive() {
        const QString clerk = user("caisse", {"B_Encaisse_Decaisse"});
        auto s = openScreen();
        QVERIFY(s);
        // Counted once the user exists and the screen is open, so the wait below measures only
        // what the other post adds. No period is set here: the one the screen opens with has to
        // take in rows saved now.
        const int before = s->grid()->rows().rowCount();
        // Must come before the saves, since the wait for the two new rows depends on the event
        // being heard from then on.
        QVERIFY(test::primeEvent(tdb, data1.events(), "EV_JOURNAL"));

        ConnectionSettings other = tdb.settings();
        // The connection gets the quoted form of the name. The plain form is the one passed to
        // post() and compared with UTILISATEUR.
        other.user = security::quoted(clerk);
        other.password = "Secret-1";
        {
            // The handle lives in this inner block so that it is gone before removeDatabase is
            // called. Qt warns and leaves queries unusable when a connection is removed while
            // still in use.
            QSqlDatabase post = other.connection("other_post");
            QVERIFY2(post.open(), qPrintable(post.lastError().text()));
            // RDB$SET_CONTEXT is a function, hence the SELECT. A USER_SESSION variable belongs to
            // this one connection, so the screen's own connection is not affected. The value comes
            // back at the start of the POSTE column.
            scalar(post, "SELECT RDB$SET_CONTEXT('USER_SESSION', 'POSTE', 'CAISSE-1') FROM "
                         "RDB$DATABASE");
            Record r = Record::append("ENCAISSEMENT_DECAISSEMENT");
            // The number is given while posting, so it is not known here and is read back
            // afterwards as the highest NUM.
            r.numberOnPost("NUM");
            r.setValue("DATE_OP", QDateTime::currentDateTime());
            r.setValue("CATEGORIE", "Decaissement");
            r.setValue("MOTIF", "Gasoil");
            r.setValue("COMPTE1", "CAISSE");
            r.setValue("MONTANT", 500.0);
            QString error;
            QVERIFY2(r.post(post, clerk, &error), qPrintable(error));
            const QVariant num = scalar(post, "SELECT MAX(NUM) FROM ENCAISSEMENT_DECAISSEMENT");
            // Written as plain SQL rather than through Record, so the second journal row does not
            // depend on the program's own saving code.
            exec(post, "UPDATE ENCAISSEMENT_DECAISSEMENT SET MONTANT = 750 WHERE NUM = ?", {num});
            const QString key = "NUM=" + num.toString();
            post.close();

            // Two rows are expected, one for the insert and one for the update. They arrive by
            // event, so the count is polled rather than read once.
            QVERIFY(test::waitUntil([&] { return s->grid()->rows().rowCount() == before + 2; }));
            QCOMPARE(shown(s->grid()).mid(0, 2),
                     QStringList({"Modification ENCAISSEMENT_DECAISSEMENT " + key,
                                  "Ajout ENCAISSEMENT_DECAISSEMENT " + key}));
            QCOMPARE(column(s->grid(), "UTILISATEUR").mid(0, 2), QStringList({clerk, clerk}));
            QVERIFY(column(s->grid(), "POSTE")[0].startsWith("CAISSE-1 "));
            QVERIFY(s->userBox()->findData(clerk) >= 0);

            // The pane shows the newest row: only the amount changed.
            QVERIFY(s->grid()->setCurrentSourceRow(s->grid()->visibleRows().first()));
            QCOMPARE(s->detail()->changedColumns(), QStringList{"MONTANT"});
            const RowSet& d = s->detail()->grid()->rows();
            const int m = d.findRow({"COLONNE"}, {"MONTANT"});
            // Only the start is compared, which leaves the number of decimals in the stored text
            // open.
            QVERIFY(d.value(m, "AVANT").toString().startsWith("500"));
            QVERIFY(d.value(m, "APRES").toString().startsWith("750"));
            QCOMPARE(d.value(d.findRow({"COLONNE"}, {"MOTIF"}), "APRES").toString(),
                     QString("Gasoil"));
        }
        QSqlDatabase::removeDatabase("other_post");
    }

    // Every change of one row, oldest first, each with its before/after;
    // the pane of the screen marks the lines a change touched.
    void aRowsHistoryAndItsChanges() {
        auto s = openScreen();
        QVERIFY(s);
        setPeriod(*s, "01/02/2020", "30/04/2020");
        DataGrid* g = s->grid();
        // The newest row comes first: position 0 is the deletion of 1 April and position 1 the
        // modification of 31 March. visibleRows gives source row numbers, which is what
        // setCurrentSourceRow takes.
        QVERIFY(g->setCurrentSourceRow(g->visibleRows()[1])); // the change of NUM=12
        QCOMPARE(g->currentValue("OPERATION").toString(), QString("Modification"));
        QCOMPARE(s->detail()->changedColumns(), QStringList({"MONTANT", "OBSERVATION"}));
        const RowSet& d = s->detail()->grid()->rows();
        QCOMPARE(d.value(d.findRow({"COLONNE"}, {"OBSERVATION"}), "APRES").toString(),
                 QString("ligne 1\nligne 2\nligne 3"));

        QStringList history, details;
        // The script must be in place before showHistory is called, because the dialog is handled
        // while that call is running. A failed check inside leaves only the lambda, so the
        // findings are gathered in the outer lists and compared after the dialog has closed.
        ModalScript script({[&](QDialog& dialog) {
            auto& h = dynamic_cast<TF_JOURNAL_HISTORIQUE&>(dialog);
            QCOMPARE(h.windowTitle(),
                     QString("Historique de la ligne : ENCAISSEMENT_DECAISSEMENT (NUM=12)"));
            history = column(h.grid(), "OPERATION");
            // Opened on the row it came from.
            details << h.grid()->currentValue("OPERATION").toString();
            // The history runs oldest first, so its last row is the deletion. Its MONTANT before
            // is 150, the amount left by the modification.
            h.grid()->setCurrentSourceRow(h.grid()->visibleRows().last());
            details << h.detail()->caption()->text();
            const RowSet& rows = h.detail()->grid()->rows();
            details << rows.value(rows.findRow({"COLONNE"}, {"MONTANT"}), "AVANT").toString();
            QVERIFY(rows.value(0, "APRES").isNull());
            QVERIFY(h.detail()->changedColumns().isEmpty()); // a deletion: nothing to mark
            dialog.reject();
        }});
        QVERIFY(s->showHistory());
        QCOMPARE(history, QStringList({"Ajout", "Modification", "Suppression"}));
        QCOMPARE(details, QStringList({"Modification",
                                       "Suppression — ENCAISSEMENT_DECAISSEMENT — NUM=12", "150"}));
    }

    // What the grid shows, in its order, printed and exported: the search
    // box applies to both.
    void printoutAndSpreadsheetHoldTheRowsShown() {
        exec(db(), "INSERT INTO IDENTITE (ENTREPRISE, ADRESSE, ACTIVITE, MOBILE1, TEL1) VALUES "
                   "('SARL BATIR PLUS', 'Blida', 'Travaux publics', '0550 12 34 56', '025 41')");
        // Data1 has to read the company row again after the insert, as the printout is expected to
        // carry its name.
        data1.reloadIDENTITE();
        auto s = openScreen();
        QVERIFY(s);
        setPeriod(*s, "01/02/2020", "30/04/2020");
        s->searchBox()->setText("karim");
        // The period holds five rows and the search leaves karim's three. The PDF and the
        // spreadsheet below must hold these three and no more.
        QCOMPARE(s->grid()->visibleRowCount(), 3);

        // Supplies the file name for the PDF export made inside the preview. Like the preview
        // script, it has to exist before print() is called.
        FileDialogScript files({dir.filePath("journal.pdf")});
        bool exported = false;
        ModalScript preview({[&](QDialog& d) {
            exported = dynamic_cast<report::ReportPreview&>(d).exportPdf();
            d.reject();
        }});
        QVERIFY(s->print());
        QVERIFY(exported);
        // The PDF's font joins "fi" into one glyph.
        const QString pdf = fixtures::pdfPages(dir.filePath("journal.pdf"))
                                .join("\f")
                                .replace(QChar(0xFB01), QLatin1String("fi"));
        QVERIFY(pdf.contains("Journal des modifications"));
        QVERIFY(pdf.contains("SARL BATIR PLUS"));
        // Runs of spaces and line breaks are reduced to single spaces first, so the layout of the
        // heading does not affect the match.
        QVERIFY(pdf.simplified().contains("Du : 01/02/2020 Au : 30/04/2020"));
        QVERIFY(pdf.contains("Nombre de lignes : 3"));
        // The search is case-sensitive, so the title's "modifications" is not taken for the row's
        // "Modification". The addition is located by its key.
        const int del = pdf.indexOf("Suppression"), mod = pdf.indexOf("Modification"),
                  add = pdf.indexOf("NUM_VERSEMENT=112");
        // indexOf gives -1 for a missing text. As the first position must be at least 0 and each
        // next one greater, the chain also proves that the three were found.
        QVERIFY2(del >= 0 && del < mod && mod < add, qPrintable(pdf)); // the grid's order
        QVERIFY(!pdf.contains("amina"));
        QVERIFY(pdf.contains("23:59:59"));

        // The name is given without an extension, and the file read back below is journal.xlsx, so
        // the export adds it.
        FileDialogScript sheet({dir.filePath("journal")});
        MessageScript messages({false});
        OpenFileScript opened;
        QVERIFY(s->exportExcel());
        const QJsonArray rows = fixtures::readXlsx(dir.filePath("journal.xlsx"))["rows"].toArray();
        // One heading row and the three rows shown.
        QCOMPARE(rows.size(), 4);
        QStringList head, keys;
        for (const QJsonValue& c : rows[0].toArray())
            head << c.toArray()[0].toString();
        QCOMPARE(head, QStringList({"DATE", "HEURE", "UTILISATEUR", "POSTE", "TABLE", "OPÉRATION",
                                    "CLÉ"}));
        // Starts at 1 to skip the headings. The sheet splits the date and the time into two
        // columns, which puts the operation at index 5 and the key at 6. Each cell is an array
        // with its text first.
        for (int r = 1; r < 4; ++r)
            keys << rows[r].toArray()[5].toArray()[0].toString() + " " +
                        rows[r].toArray()[6].toArray()[0].toString();
        QCOMPARE(keys, QStringList({"Suppression NUM=12", "Modification NUM=12",
                                    "Ajout NUM_VERSEMENT=112"}));
    }

    // Without the task the screen cannot be reached and shows nothing; a
    // holder gets it; the task withdrawn meanwhile empties it.
    void refusedWithoutTheTask() {
        // The registry can only create "B_Journal" once the screen is registered, and the lecteur
        // case below depends on it.
        registerJournalScreen();
        const QString sans = user("sans", {"B_PROJET"});
        const QString lecteur = user("lecteur", {"B_Journal"});
        // Tried again until it succeeds, rather than once, right after the user has been made.
        QVERIFY(test::waitUntil([&] { return data1.setCurrentUser(sans); }));
        // The other tests run as admin, so the user is put back even when a failed check returns
        // early. The screen `d` is declared later and is therefore destroyed before the switch.
        const auto asAdmin = qScopeGuard([&] { data1.setCurrentUser("admin"); });
        {
            MessageScript messages;
            QVERIFY(!ScreenRegistry::create("B_Journal", nullptr));
            QCOMPARE(messages.texts(), QStringList{UsersRight::refusal()});
            // Built without the registry, to show that the screen itself refuses: it holds no
            // rows, not merely hidden ones, and its buttons are off.
            TF_JOURNAL direct(data1);
            QVERIFY(!direct.allowed());
            QCOMPARE(direct.grid()->rows().rowCount(), 0);
            QVERIFY(!direct.button("B_Imprimer")->isEnabled());
            QVERIFY(!direct.button("B_Historique")->isEnabled());
        }
        QVERIFY(data1.setCurrentUser(lecteur));
        // There is no parent, so this pointer owns the dialog and `s` only borrows it. The cast
        // gives null for no dialog or one of another type, hence the check of `s` before
        // allowed().
        std::unique_ptr<QDialog> d(ScreenRegistry::create("B_Journal", nullptr));
        auto* s = dynamic_cast<TF_JOURNAL*>(d.get());
        QVERIFY(s && s->allowed());
        s->show();
        QVERIFY(QTest::qWaitForWindowExposed(s));
        s->activateWindow();
        setPeriod(*s, "01/02/2020", "30/04/2020");
        // The whole fixture, 29 February to 1 April, falls in this period.
        QCOMPARE(s->grid()->rows().rowCount(), 5);
        // Done from another connection while the screen is open. Nothing here tells the screen to
        // reload: it has to notice and empty itself.
        tdb.otherExec("UPDATE UTILISATEUR_TACHE SET VALIDE = 0 WHERE UTILISATEUR = ? AND "
                      "TACHE = 'B_Journal'",
                      {lecteur});
        QVERIFY(test::waitUntil([&] { return s->grid()->rows().rowCount() == 0; }));
        QVERIFY(!s->button("B_Excel")->isEnabled());
    }
};

// Provides main() with a QApplication, which the widgets need, and runs the test slots in the
// order they are declared. The moc include that follows is required because a Q_OBJECT class is
// defined in a .cpp.
QTEST_MAIN(TstJournal)
#include "tst_journal.moc"
