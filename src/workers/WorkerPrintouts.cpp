/*
 * Each of the six functions describes one printed list and leaves the drawing to listReport. It
 * starts from the page, heading and repeated header that layout() sets, adds its columns from left
 * to right, places the totals label and hands the result over with the report's name and the rows.
 * A column is tied to the rows by its field name alone, so the names here have to match those the
 * worker queries select or add. Nothing is kept between calls.
 */
#include "workers/WorkerPrintouts.h"

#include "reports/NumberPattern.h"

namespace dalu::report {

namespace {

// Gives the printouts one common look: the settings made here are the same for all six, and a
// caller then fills in the columns and the totals label. A change here therefore shows on every
// one of them.
ListLayout layout(const Identity& id, const QString& title, const QString& subtitle) {
    ListLayout l;
    l.page = PageSetup::a4Landscape(5);
    l.identity = id;
    l.title = title;
    l.subtitle = subtitle;
    l.underlineTitle = true;
    // A long listing keeps its captions over every page.
    l.repeatHeader = true;
    return l;
}

// The caption is the printed heading and the field is the column looked up in the rows. Alignment
// and format stay at the ListColumn defaults, which suits text.
ListColumn plain(const QString& caption, const QString& field, double width) {
    return {caption, field, width};
}

// Changes nothing but the alignment: unlike moneyColumn it is given no amount pattern, so a
// quantity is not tied to the format of the money columns.
ListColumn number(const QString& caption, const QString& field, double width) {
    ListColumn c(caption, field, width);
    c.alignment = Qt::AlignRight;
    return c;
}


} // namespace

// PRIX and EXTRA pass false to moneyColumn to stay out of the totals, as the running balances of
// the statement do. TOTAL already contains both, since it is QTE x PRIX + EXTRA, so it is the
// amount worth adding up.
Report mitrageReport(const Identity& id, const DataSource& rows, const QString& subtitle) {
    ListLayout l = layout(id, QStringLiteral("ETAT OUVRIER A LA TACHE"), subtitle);
    l.columns = {{QStringLiteral("DATE"), QStringLiteral("DATE_OP"), 21, {Format::DateTime, {}}},
                 plain(QStringLiteral("OUVRIER"), QStringLiteral("OUVRIER"), 30),
                 plain(QStringLiteral("PROJET"), QStringLiteral("PROJET"), 27),
                 plain(QStringLiteral("TRAVAUX"), QStringLiteral("TRAVAUX"), 27),
                 plain(QStringLiteral("BLOC"), QStringLiteral("BLOC"), 12),
                 moneyColumn(QStringLiteral("PRIX"), QStringLiteral("PRIX"), 18, kAmountLong, false),
                 number(QStringLiteral("QUANTITÉ (M²)"), QStringLiteral("QTE"), 18),
                 moneyColumn(QStringLiteral("EXTRA"), QStringLiteral("EXTRA"), 15, kAmountLong, false),
                 moneyColumn(QStringLiteral("TOTAL"), QStringLiteral("TOTAL"), 22, kAmountLong)};
    // A position in the column list, not a field name: counted from zero, 6 is QTE. Adding,
    // removing or moving a column before it means changing this number too.
    l.totalLabelColumn = 6;
    return listReport(QStringLiteral("R_OUVRIER_MITRAGE"), l, rows);
}

// The columns of the measured work without BLOC, because a day work row carries no block. With one
// column fewer on the left, the totals label moves from 6 to 5 and, counted from zero, still falls
// on QTE.
Report journeeReport(const Identity& id, const DataSource& rows, const QString& subtitle) {
    ListLayout l = layout(id, QStringLiteral("ETAT OUVRIER JOURNALIER"), subtitle);
    l.columns = {{QStringLiteral("DATE"), QStringLiteral("DATE_OP"), 21, {Format::DateTime, {}}},
                 plain(QStringLiteral("OUVRIER"), QStringLiteral("OUVRIER"), 32),
                 plain(QStringLiteral("PROJET"), QStringLiteral("PROJET"), 30),
                 plain(QStringLiteral("TRAVAUX"), QStringLiteral("TRAVAUX"), 30),
                 moneyColumn(QStringLiteral("PRIX"), QStringLiteral("PRIX"), 18, kAmountLong, false),
                 number(QStringLiteral("QUANTITÉ (Jour)"), QStringLiteral("QTE"), 19),
                 moneyColumn(QStringLiteral("EXTRA"), QStringLiteral("EXTRA"), 15, kAmountLong, false),
                 moneyColumn(QStringLiteral("TOTAL"), QStringLiteral("TOTAL"), 22, kAmountLong)};
    l.totalLabelColumn = 5;
    return listReport(QStringLiteral("R_OUVRIER_JOURNEE"), l, rows);
}

// VERSEMENT is the one amount here and the last column. Counted from zero, label position 4 is
// OBSERVATION, right beside the sum.
Report versementsReport(const Identity& id, const DataSource& rows, const QString& subtitle) {
    ListLayout l = layout(id, QStringLiteral("ETAT OUVRIER VERSEMENT"), subtitle);
    l.columns = {
        number(QStringLiteral("N°"), QStringLiteral("NUM_VERSEMENT"), 9),
        {QStringLiteral("DATE"), QStringLiteral("DATE_VERSEMENT"), 21, {Format::DateTime, {}}},
        plain(QStringLiteral("OUVRIER"), QStringLiteral("OUVRIER"), 36),
        plain(QStringLiteral("PROJET"), QStringLiteral("PROJET"), 36),
        plain(QStringLiteral("OBSERVATION"), QStringLiteral("OBSERVATION"), 40),
        moneyColumn(QStringLiteral("VERSEMENT"), QStringLiteral("VERSEMENT"), 24, kAmountLong)};
    l.totalLabelColumn = 4;
    return listReport(QStringLiteral("R_OUVRIER_VERSEMENT"), l, rows);
}

// Takes no subtitle because these balances cover no period or single worker. All four amounts are
// added up, so the totals row keeps the relation of each line: opening balance plus work minus
// payments gives SOLDE.
Report creancesReport(const Identity& id, const DataSource& rows) {
    ListLayout l = layout(id, QStringLiteral("CREANCE"), {});
    l.columns = {
        plain(QStringLiteral("PROJET"), QStringLiteral("PROJET"), 40),
        plain(QStringLiteral("OUVRIER"), QStringLiteral("OUVRIER"), 40),
        moneyColumn(QStringLiteral("SOLDE INITIAL"), QStringLiteral("SOLDE_INITIAL"), 26, kAmountLonger),
        moneyColumn(QStringLiteral("TRAVAIL"), QStringLiteral("TRAVAIL"), 26, kAmountLonger),
        moneyColumn(QStringLiteral("VERSEMENT"), QStringLiteral("VERSEMENT"), 26, kAmountLonger),
        moneyColumn(QStringLiteral("SOLDE"), QStringLiteral("SOLDE"), 26, kAmountLonger)};
    // Replaces the layout's own label text, which the three log and payment lists above keep. The
    // label goes near the left edge because the amounts begin at the third column.
    l.totalLabel = QStringLiteral("T O T A L ");
    l.totalLabelColumn = 1;
    return listReport(QStringLiteral("R_CREANCE"), l, rows);
}

// One worker's operations with the balance before and after each. Adding up ANCIEN SOLDE or
// NOUNEAU SOLDE would count the same money once per line, so both pass false, while the movements
// are totalled.
Report workerStatementReport(const Identity& id, const DataSource& rows, const QString& subtitle) {
    ListLayout l = layout(id, QStringLiteral("SITUATION"), subtitle);
    // The running balances are figures at a moment: they are not added up.
    l.columns = {
        plain(QStringLiteral("OUVRIER"), QStringLiteral("OUVRIER"), 30),
        plain(QStringLiteral("OPERATION"), QStringLiteral("OPERATION"), 25),
        {QStringLiteral("DATE"), QStringLiteral("DATE_OP"), 20, {Format::DateTime, {}}},
        moneyColumn(QStringLiteral("SOLDE INITIAL"), QStringLiteral("SOLDE_INITIAL"), 22, kAmountLonger),
        moneyColumn(QStringLiteral("TRAVAIL"), QStringLiteral("TRAVAIL"), 22, kAmountLonger),
        moneyColumn(QStringLiteral("VERSEMENT"), QStringLiteral("VERSEMENT"), 22, kAmountLonger),
        moneyColumn(QStringLiteral("RESTE"), QStringLiteral("RESTE"), 22, kAmountLonger),
        moneyColumn(QStringLiteral("ANCIEN SOLDE"), QStringLiteral("ANCIEN_SOLDE"), 22, kAmountLonger,
               false),
        moneyColumn(QStringLiteral("NOUNEAU SOLDE"), QStringLiteral("NOUNEAU_SOLDE"), 22, kAmountLonger,
               false)};
    l.totalLabel = QStringLiteral("T O T A L ");
    l.totalLabelColumn = 1;
    return listReport(QStringLiteral("R_SITUATION_OUVRIER"), l, rows);
}

// Has no SOLDE INITIAL column, since the balances of a period leave the opening balances out.
// SOLDE is then the work of the period minus its payments.
Report creancesDateReport(const Identity& id, const DataSource& rows, const QString& subtitle) {
    ListLayout l = layout(id, QStringLiteral("CREANCE PAR DATE"), subtitle);
    l.columns = {
        plain(QStringLiteral("PROJET"), QStringLiteral("PROJET"), 40),
        plain(QStringLiteral("OUVRIER"), QStringLiteral("OUVRIER"), 40),
        moneyColumn(QStringLiteral("TRAVAIL"), QStringLiteral("TRAVAIL"), 28, kAmountLonger),
        moneyColumn(QStringLiteral("VERSEMENT"), QStringLiteral("VERSEMENT"), 28, kAmountLonger),
        moneyColumn(QStringLiteral("SOLDE"), QStringLiteral("SOLDE"), 28, kAmountLonger)};
    l.totalLabel = QStringLiteral("T O T A L ");
    l.totalLabelColumn = 1;
    return listReport(QStringLiteral("R_CREANCE_DATE"), l, rows);
}

} // namespace dalu::report
