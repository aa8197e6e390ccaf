/*
 * Lays out and shows two printed documents: the release of guarantee retention and the final
 * account. The print functions load the data, report a DbError to the user, and hand the rows to a
 * report builder whose result goes to the preview. The builders place items in millimetres,
 * carrying a running vertical offset from block to block and setting the band height from it at
 * the end. The final account serves both as the stored document and as a preview of figures not
 * yet drawn.
 */
#include "statements/DecomptePrintouts.h"

#include <cmath>

#include "data/Data1.h"
#include "data/DbError.h"
#include "reports/NumberPattern.h"
#include "reports/ReportPreview.h"
#include "reports/Sources.h"
#include "statements/CurrToWords.h"
#include "statements/Decompte.h"
#include "statements/SituationQueries.h"
#include "ui/Formats.h"
#include "ui/Messages.h"

namespace dalu::report {

namespace {

const QColor kHeadFill(185, 206, 255);

// A missing amount prints as nothing, which keeps it distinct from a real zero.
QString grouped(const QVariant& v) {
    return v.isNull() || !v.isValid() ? QString() : formatNumber(v.toDouble(), kAmount);
}

// Wraps a fixed value as a report expression that ignores its context. The value is captured by
// copy, so the expression does not depend on the caller's row, and a null stays null instead of
// becoming 0.
Expression amountOf(const QVariant& v) {
    const QVariant value = v.isNull() || !v.isValid() ? QVariant() : QVariant(v.toDouble());
    return [value](const Context&) { return value; };
}

QString dateText(const QVariant& v) {
    return Formats::display(v, ValueKind::Date);
}

// The contractor at the left (the logo at the right), then the client, the
// contract and the project; each long name wraps and pushes what follows.
// Returns where the title goes.
double documentHead(Band& b, double w, const StatementIdentity& id, const StatementContract& k) {
    // Leaves the 45 mm of the logo plus a 10 mm gap at the right.
    const double lw = w - 55;
    const QStringList who = {QStringLiteral("LE SOUS-TRAITANT : ") + id.list.name,
                             QStringLiteral("ADRESSE : ") + id.list.address,
                             QStringLiteral("R.C.N : ") + id.rc + QStringLiteral("     N.I.F : ") +
                                 id.nif + QStringLiteral("     A.I : ") + id.ai,
                             QStringLiteral("COMPTE : ") + id.compte + QStringLiteral("   RIB : ") +
                                 id.nCompte};
    // Four lines of 5 mm end at 20, clear of the client line at 25; the logo ends at 22.
    for (int i = 0; i < who.size(); ++i)
        b << text({0, 5.0 * i, lw, 5}, who[i]).size(9.5).bold(i == 0).wrap();
    if (!id.list.logo.isEmpty())
        b << picture({w - 45, 0, 45, 22}, id.list.logo).align(Qt::AlignRight | Qt::AlignTop);
    b << text({0, 25, w, 5.5}, QStringLiteral("ENTREPRISE : ") + k.client).bold().size(10).wrap()
      << text({0, 30.5, w, 5.5},
              QStringLiteral("CONTRAT N° : ") + k.observation.toString() + QStringLiteral("  (") +
                  k.numContrat.toString() + QStringLiteral(")"))
             .size(10)
             .wrap()
      << text({0, 36, w, 5.5}, QStringLiteral("PROJET : ") + k.projet).size(10).wrap();
    // The project line ends at 41.5, which leaves 2.5 mm before the next block.
    return 44;
}

// Signatures, a rule, the document at the left and "Page N/M" in the middle.
void documentFooter(Section& s, const QString& document) {
    // The width comes from the section's page, so the section must have its page setup before this
    // is called.
    const double w = s.page.contentMm().width();
    // Matches the lowest items, which start at 18 and are 6 high. The page number is an 80 mm box
    // centred on the page, and the document name stops 5 mm before it.
    s.pageFooter.height = 24;
    s.pageFooter << text({10, 0, 80, 6}, QStringLiteral("LE SOUS-TRAITANT")).bold().size(10)
                 << text({w - 90, 0, 80, 6}, QStringLiteral("L'ENTREPRISE")).bold().size(10).right()
                 << line({0, 17}, {w, 17}, 0.3)
                 << text({0, 18, w / 2 - 45, 6}, document).size(8.5)
                 << text({w / 2 - 40, 18, 80, 6}, pageOfPages()).size(8.5).center();
}

// A boxed two-column table: a caption and an amount, one row each.
struct AmountRow {
    QString caption;
    QVariant amount;
    bool bold = false;
};
// Draws from `y` downwards and returns the offset just under the last row: an 8 mm heading and
// four rows of 7.5 mm move it by 38. The amount column is fixed at 60 mm and the caption takes the
// rest of `w`.
double amountTable(Band& b, double y, double w, const QString& head,
                   const QList<AmountRow>& rows) {
    const double aw = 60;
    b << text({0, y, w - aw, 8}, head).bold().size(10).center().fill(kHeadFill).frame()
      << text({w - aw, y, aw, 8}, QStringLiteral("MONTANT")).bold().size(10).center().fill(kHeadFill).frame();
    y += 8;
    for (const AmountRow& r : rows) {
        b << text({0, y, w - aw, 7.5}, r.caption).size(10).bold(r.bold).frame().wrap()
          << text({w - aw, y, aw, 7.5}, amountOf(r.amount)).size(10).bold(r.bold).pattern(kAmount).right().frame();
        y += 7.5;
    }
    return y;
}

} // namespace

// Expects the rows of decompte::restitutions(), since DETENUE, ANTERIEUR and RESTE are columns
// added there and not stored ones. `row` selects the single release that is printed.
Report restitutionReport(const StatementIdentity& id, const StatementContract& k,
                         const RowSet& rows, int row) {
    Report r;
    r.name = QStringLiteral("R_RESTITUTION_RETENUE");
    // A row number out of range reads as null values, so the layout is still built instead of
    // reading past the set.
    const auto v = [&](const char* c) {
        return row >= 0 && row < rows.rowCount() ? rows.value(row, QLatin1String(c)) : QVariant();
    };
    const QString number = v("NUM_RESTITUTION").toString();
    r.fileName = QStringLiteral("Restitution retenue ") + number + QStringLiteral(" - ") + k.projet +
                 QStringLiteral(" - contrat ") + k.numContrat.toString();
    Section& s = r.section(PageSetup::a4Portrait(10));
    const double w = s.page.contentMm().width();
    Band& b = s.title;
    // From here `y` is the top of the next free block; each block adds its own height plus its
    // gap.
    double y = documentHead(b, w, id, k);
    b << text({0, y, w, 5.5}, QStringLiteral("MONTANT DU MARCHÉ TTC :  ") + grouped(k.montantTtc))
             .size(10);
    y += 10;
    b << text({0, y, w, 9},
              QStringLiteral("RESTITUTION DE LA RETENUE DE GARANTIE N°: ") + number)
             .bold()
             .size(13)
             .center()
             .wrap()
      << text({0, y + 9.5, w, 6}, QStringLiteral("Date  : ") + dateText(v("DATE_RESTITUTION")))
             .size(10)
             .center()
      << text({0, y + 15.5, w, 6}, QStringLiteral("Suite à : ") + v("RECEPTION").toString())
             .size(10)
             .center()
             .wrap()
      << line({0, y + 23}, {w, y + 23}, 0.4);
    // The title block ends with its rule at 23, so this leaves 7 mm before the table.
    y += 30;
    // The rows read as a subtraction: held, less given back before, less this release, gives what
    // is left. With 1000, 300 and 200 the last row shows 500.
    y = amountTable(
        b, y, w, QStringLiteral("RETENUE DE GARANTIE"),
        {{QStringLiteral("RETENUE DÉTENUE (SITUATIONS ÉMISES)"), v("DETENUE")},
         {QStringLiteral("RESTITUÉE ANTÉRIEUREMENT"), v("ANTERIEUR")},
         {QStringLiteral("MONTANT RESTITUÉ"), v("MONTANT"), true},
         {QStringLiteral("RESTE DÉTENU"), v("RESTE")}});
    y += 10;
    b << text({0, y, w, 6}, QStringLiteral("La présente restitution est arrêtée à la somme de :"))
             .bold()
             .underline()
             .size(10.5)
      << text({0, y + 7, w, 12}, CurrToWords(QStringLiteral(" Dinars"), v("MONTANT").toDouble()))
             .size(10.5)
             .wrap()
             .align(Qt::AlignLeft | Qt::AlignTop);
    // The words start 7 lower in a box of 12, plus 2 mm of gap.
    y += 21;
    // The observation takes up space only when there is one.
    if (!v("OBSERVATION").toString().isEmpty()) {
        b << text({0, y, w, 6}, QStringLiteral("Observation : ") + v("OBSERVATION").toString())
                 .size(10)
                 .wrap();
        y += 8;
    }
    // Set last, once the optional observation has been counted.
    b.height = y;
    documentFooter(s, QStringLiteral("Restitution N°: ") + number);
    return r;
}

// `dec` is either the stored account or the result of decompte::figures(), and `rows` supplies the
// statement lines. The report keeps only a pointer to `rows`, so that source must outlive the
// report.
Report decompteReport(const StatementIdentity& id, const StatementContract& k,
                      const RowSet& dec, const RowSet& sit, const RowSet& avenants,
                      const DataSource& rows) {
    Q_UNUSED(sit);
    Report r;
    r.name = QStringLiteral("R_DECOMPTE_DEFINITIF");
    // The computed figures have fewer columns than the stored row, for instance no DATE_DECOMPTE
    // or SOMME_LETTRES. Testing the column first lets both kinds pass through the same layout, a
    // missing one reading as null.
    const auto v = [&](const char* c) {
        return dec.isEmpty() || dec.column(QLatin1String(c)) < 0 ? QVariant()
                                                                 : dec.value(0, QLatin1String(c));
    };
    // figures() produces no DATE_EMISSION column, so a preview always comes out as not drawn. This
    // flag selects the title, the extra date and the source of the words.
    const bool drawn = !v("DATE_EMISSION").isNull();
    r.fileName = QStringLiteral("Décompte définitif - ") + k.projet + QStringLiteral(" - contrat ") +
                 k.numContrat.toString();
    Section& s = r.section(PageSetup::a4Landscape(10));
    s.data = &rows;
    const double w = s.page.contentMm().width();
    Band& b = s.title;
    double y = documentHead(b, w, id, k);

    // The contract's amount: initial, each amendment, updated. The stored
    // amount is the updated contract (its works rows carry the amendments):
    // the initial one is what is left once the amendments are taken away.
    const bool amended = avenants.rowCount() > 0;
    const double updated = v("MARCHE_TTC").toDouble();
    double added = 0;
    for (int i = 0; i < avenants.rowCount(); ++i)
        added += avenants.value(i, QStringLiteral("MONTANT_TTC")).toDouble();
    // With an updated amount of 1200 and amendments of 200 and -50, the initial amount is 1200 -
    // 150 = 1050. Rounding to the cent removes the binary residue of the sums. Without amendments
    // nothing is subtracted and the caption changes to the plain contract amount.
    b << text({0, y, w, 5.5},
              (amended ? QStringLiteral("MARCHÉ INITIAL TTC :  ")
                       : QStringLiteral("MONTANT DU MARCHÉ TTC :  ")) +
                  grouped(std::round((updated - added) * 100.0) / 100.0))
             .size(10);
    y += 5.5;
    // Each amendment pushes the title and all that follows down by 5.5 mm.
    for (int i = 0; i < avenants.rowCount(); ++i) {
        const double a = avenants.value(i, QStringLiteral("MONTANT_TTC")).toDouble();
        b << text({0, y, w, 5.5}, QStringLiteral("AVENANT N° ") +
                                      avenants.value(i, QStringLiteral("NUM_AVENANT")).toString() +
                                      QStringLiteral(" DU ") +
                                      dateText(avenants.value(i, QStringLiteral("DATE_AVENANT"))) +
                                      QStringLiteral(" :  ") + grouped(a))
                 .size(10)
                 .wrap();
        y += 5.5;
    }
    // Without amendments this would repeat the amount already printed above.
    if (amended) {
        b << text({0, y, w, 5.5}, QStringLiteral("MARCHÉ ACTUALISÉ TTC :  ") + grouped(updated))
                 .bold()
                 .size(10);
        y += 5.5;
    }
    y += 3;
    QString date = QStringLiteral("Date : ") + dateText(v("DATE_DECOMPTE"));
    if (drawn)
        date += QStringLiteral("   -   ÉTABLI LE : ") +
                v("DATE_EMISSION").toDateTime().toString(QStringLiteral("dd/MM/yyyy"));
    b << text({0, y, w, 9},
              drawn ? QStringLiteral("DECOMPTE GENERAL ET DEFINITIF")
                    : QStringLiteral("DECOMPTE GENERAL ET DEFINITIF (PROJET, NON ÉTABLI)"))
             .bold()
             .size(14)
             .center()
             .wrap()
      << text({0, y + 9.5, w, 6}, date).size(10).center()
      << line({0, y + 17}, {w, y + 17}, 0.4)
      << text({0, y + 19, w, 6}, QStringLiteral("SITUATIONS ÉMISES")).bold().size(10);
    // The last caption starts at 19 and is 6 high, leaving 1 mm before the column headings.
    b.height = y + 26;

    // One row per issued statement, their totals at the end.
    struct Col {
        QString caption, field;
        // Zero for the amount columns, which share the remaining width equally.
        double width;
        bool amount;
    };
    // The field names must be those selected by decompte::situationsEmises(), including the
    // spelling DATE_SUTUATION.
    const QList<Col> cols{{QStringLiteral("N°"), QStringLiteral("N_SITUATION"), 12, false},
                          {QStringLiteral("DATE"), QStringLiteral("DATE_SUTUATION"), 22, false},
                          {QStringLiteral("MONTANT HT"), QStringLiteral("MONTANT_HT"), 0, true},
                          {QStringLiteral("TVA"), QStringLiteral("MONTANT_TVA"), 0, true},
                          {QStringLiteral("MONTANT TTC"), QStringLiteral("MONTANT_TTC"), 0, true},
                          {QStringLiteral("RETENUE G."), QStringLiteral("RETENUE_GARANTIE"), 0, true},
                          {QStringLiteral("REMB. AVANCE"), QStringLiteral("REMB_AVANCE"), 0, true},
                          {QStringLiteral("PÉNALITÉ"), QStringLiteral("PENALITE"), 0, true},
                          {QStringLiteral("AUTRES RET."), QStringLiteral("AUTRES_RETENUE"), 0, true},
                          {QStringLiteral("NET A PAYER"), QStringLiteral("NET_A_PAYER"), 0, true}};
    // 34 is the 12 and 22 mm of the two fixed columns, and 8 the number of amount columns. On a
    // content width of 277 mm each amount gets 30.375. Adding or removing a column means changing
    // these numbers and the width of the TOTAL cell.
    const double aw = (w - 34) / 8;
    s.columnHeader.height = 8;
    s.row.height = 6;
    s.summary.height = 7;
    double x = 0;
    for (const Col& c : cols) {
        const double cw = c.amount ? aw : c.width;
        s.columnHeader << text({x, 0, cw, 8}, c.caption).bold().size(8.5).center().fill(kHeadFill).frame().wrap();
        // The setters change the item in place, so the cell must be complete before it is added to
        // the row.
        Item cell = text({x, 0, cw, 6}, field(c.field)).size(8.5).frame();
        if (c.amount)
            cell.pattern(kAmount).right();
        else if (c.field == QLatin1String("DATE_SUTUATION"))
            cell.date().center();
        else
            cell.center();
        s.row << cell;
        // Only amounts are totalled; the space under the number and the date is taken by the TOTAL
        // cell.
        if (c.amount)
            s.summary << text({x, 0, cw, 7}, sumOf(c.field)).bold().size(8.5).pattern(kAmount).right().frame();
        x += cw;
    }
    s.summary << text({0, 0, 34, 7}, QStringLiteral("TOTAL")).bold().size(9).center().frame();
    s.repeatColumnHeader = true;

    // The account: what was done, what is deducted, what was paid, the balance.
    double t = 12;
    const double tw = 190;
    Band& sb = s.summary;
    // Adds one row and moves `t` down, so the order of the calls is the order on paper.
    const auto line2 = [&](const QString& caption, const QVariant& amount, bool bold = false) {
        sb << text({0, t, tw - 60, 7}, caption).size(10).bold(bold).frame().wrap()
           << text({tw - 60, t, 60, 7}, amountOf(amount)).size(10).bold(bold).pattern(kAmount).right().frame();
        t += 7;
    };
    sb << text({0, t, tw - 60, 8}, QStringLiteral("DECOMPTE")).bold().size(10).center().fill(kHeadFill).frame()
       << text({tw - 60, t, 60, 8}, QStringLiteral("MONTANT")).bold().size(10).center().fill(kHeadFill).frame();
    t += 8;
    const double detenue = v("RETENUE_DETENUE").toDouble(), restituee = v("RETENUE_RESTITUEE").toDouble();
    line2(QStringLiteral("TRAVAUX RÉALISÉS (TTC)"), v("TRAVAUX_TTC"), true);
    line2(QStringLiteral("PÉNALITÉS"), v("PENALITE"));
    line2(QStringLiteral("AUTRES RETENUES"), v("AUTRES_RETENUE"));
    line2(QStringLiteral("RETENUE DE GARANTIE DÉTENUE"), v("RETENUE_DETENUE"));
    line2(QStringLiteral("RETENUE DE GARANTIE RESTITUÉE"), v("RETENUE_RESTITUEE"));
    // This remainder is not stored, so it is worked out here and rounded the same way as the
    // figures it stands beside.
    line2(QStringLiteral("RETENUE DE GARANTIE RESTANT DÉTENUE"),
          situation::asShown(detenue - restituee));
    line2(QStringLiteral("AVANCE REÇUE"), v("AVANCE"));
    // Shown for information: the balance already deducts the whole advance, so this part must not
    // be subtracted again.
    line2(QStringLiteral("   dont remboursée par les situations"), v("REMB_AVANCE"));
    line2(QStringLiteral("PAIEMENTS REÇUS"), v("PAIEMENTS"));
    const double solde = v("SOLDE").toDouble();
    // The caption carries the sign: a balance of -250 prints as 250 under the overpayment wording.
    line2(solde < 0 ? QStringLiteral("SOLDE EN FAVEUR DE L'ENTREPRISE (TROP-PERÇU)")
                    : QStringLiteral("SOLDE DÛ"),
          std::abs(solde), true);
    t += 8;
    // A drawn account prints the words stored with it, so they stay as they were on the day it was
    // drawn. A preview spells the balance now, without its sign, just as etablir() does when
    // storing it.
    sb << text({0, t, w, 6}, QStringLiteral("Le présent décompte est arrêté à la somme de :"))
              .bold()
              .underline()
              .size(10.5)
       << text({0, t + 7, w, 12},
               drawn ? v("SOMME_LETTRES").toString()
                     : CurrToWords(QStringLiteral(" Dinars"), std::abs(solde)))
              .size(10.5)
              .wrap()
              .align(Qt::AlignLeft | Qt::AlignTop);
    // Replaces the height set for the totals row alone; the words end at 19 below `t`, plus 1 mm.
    sb.height = t + 20;
    documentFooter(s, QStringLiteral("Décompte définitif"));
    return r;
}

// Returns false without any message when the row number is out of range, and after an error
// message when the contract cannot be read. Otherwise the result is that of the preview.
bool printRestitution(Data1& data, const QVariant& numProjet, const QVariant& numContrat,
                      const RowSet& rows, int row, QWidget* parent) {
    if (row < 0 || row >= rows.rowCount()) return false;
    StatementContract k;
    try {
        k = statementContract(data.C1(), numProjet, numContrat);
    } catch (const DbError& e) {
        Messages::error(e.text());
        return false;
    }
    return showReport(restitutionReport(statementIdentity(data.IDENTITE()), k, rows, row), parent);
}

bool printDecompte(Data1& data, const QVariant& numProjet, const QVariant& numContrat,
                   QWidget* parent) {
    StatementContract k;
    RowSet dec, sit, avenants;
    try {
        k = statementContract(data.C1(), numProjet, numContrat);
        dec = decompte::decompte(data.C1(), numProjet, numContrat);
        // With nothing stored, the present figures are printed as a preview. No `why` is passed,
        // so this works even while a statement still waits to be issued.
        if (dec.isEmpty()) dec = decompte::figures(data.C1(), numProjet, numContrat);
        sit = decompte::situationsEmises(data.C1(), numProjet, numContrat);
        avenants = decompte::avenantLines(data.C1(), numProjet, numContrat);
    } catch (const DbError& e) {
        // All the reads share this handler, so a failure in one of them shows no partial document.
        Messages::error(e.text());
        return false;
    }
    // A named local and not a temporary, because the report stores its address and reads the
    // statement lines through it while it is being shown.
    const RowSetSource source(sit);
    return showReport(
        decompteReport(statementIdentity(data.IDENTITE()), k, dec, sit, avenants, source), parent);
}

} // namespace dalu::report
