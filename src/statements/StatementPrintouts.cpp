/*
 * Turns rows already loaded on the screen into printed reports: a statement with its detail pages
 * and a summary page, a contract's payments, and the two journals. The print functions at the end
 * collect the company's identity and, where needed, the contract or project name, wrap the rows in
 * a data source, have a report built and show it. The report builders do no database reading, so
 * they can be called with any rows. A report refers to its data source without owning it, so the
 * source has to live until showReport() returns. An issued statement is printed from the figures
 * stored in its own row, not from the contract as it stands now.
 */
#include "statements/StatementPrintouts.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "reports/NumberPattern.h"
#include "reports/ReportPreview.h"
#include "reports/Sources.h"
#include "reports/TextMetrics.h"
#include "statements/CurrToWords.h"
#include "statements/SituationQueries.h"
#include "ui/Formats.h"
#include "ui/Messages.h"

namespace dalu::report {

namespace {

const QColor kHeadFill(185, 206, 255);

// Accepts any row index: -1, meaning no current statement, or an index past the end gives an empty
// string, so callers can build titles without testing first.
QString str(const RowSet& rows, int row, const QString& column) {
    return row >= 0 && row < rows.rowCount() ? rows.value(row, column).toString() : QString();
}

// A rate as the statement writes it: 9 -> "9", 7.5 -> "7.5"; empty as 0.
QString plainNumber(const QVariant& v) {
    // Fifteen significant digits drop trailing zeros and hide binary noise: a computed
    // 0.30000000000000004 prints as "0.3". A null converts to 0 and prints "0".
    return QString::number(v.toDouble(), 'g', 15);
}

// A grouped amount; an empty value prints nothing.
QString grouped(const QVariant& v) {
    // Zero and null differ here: 0 is formatted as an amount, null leaves the place blank.
    return v.isNull() || !v.isValid() ? QString() : formatNumber(v.toDouble(), kAmount);
}

// An amount as an item's content: printed grouped by the item's pattern, and
// a number where the printout becomes a spreadsheet.
Expression amountOf(const QVariant& v) {
    // The value is taken now and kept by the expression, which ignores the context it is evaluated
    // in. An invalid value stays invalid instead of becoming 0, so a missing amount leaves its
    // cell blank.
    const QVariant value = v.isNull() || !v.isValid() ? QVariant() : QVariant(v.toDouble());
    return [value](const Context&) { return value; };
}

// "CONTRAT N° : " + the designation + "  (" + the number + ")".
QString contractText(const StatementContract& k) {
    return QStringLiteral("CONTRAT N° : ") + k.observation.toString() + QStringLiteral("  (") +
           k.numContrat.toString() + QStringLiteral(")");
}

QString dateText(const QVariant& v) {
    return Formats::display(v, ValueKind::Date);
}

// Page footer of the statement pages: the signature captions, a rule, the
// statement's number at the left and "Page N/M" in the middle.
void statementFooter(Section& s, const QString& number, double top = 0) {
    // `top` keeps a strip free above the captions for what the caller prints there. The last texts
    // start at top + 18 and are 6 mm high, which gives the 24 + top of the footer's height.
    const double w = s.page.contentMm().width();
    s.pageFooter.height = 24 + top;
    s.pageFooter << text({10, top, 80, 6}, QStringLiteral("LE SOUS-TRAITANT")).bold().size(10)
                 << text({w - 90, top, 80, 6}, QStringLiteral("L'ENTREPRISE")).bold().size(10).right()
                 << line({0, top + 17}, {w, top + 17}, 0.3)
                 << text({0, top + 18, 80, 6}, QStringLiteral("Situation  N°: ") + number).size(8.5)
                 << text({w / 2 - 40, top + 18, 80, 6}, pageOfPages()).size(8.5).center();
}

// The title block of the detail pages, `title` centred under it. Height 49
// (more when a long name or title takes two lines: what follows moves down).
void detailTitle(Band& b, double w, const StatementIdentity& id, const StatementContract& k,
                 const Content& title, const QString& date) {
    // The name under the logo is 90 mm wide and starts at w - 90, so texts limited to w - 95 leave
    // a gap of 5 mm. The lines are set 5.5 mm apart, which is also their height.
    const double lw = w - 95; // the logo column stands at the right
    b << text({0, 0, lw, 5.5}, QStringLiteral("ENTREPRISE : ") + k.client).bold().size(10).wrap()
      << text({0, 5.5, lw, 5.5}, QStringLiteral("LE SOUS-TRAITANT : ") + id.list.name)
             .bold()
             .size(10)
             .wrap()
      << text({0, 11, lw, 5.5}, contractText(k)).size(10).wrap()
      << text({0, 16.5, lw, 5.5}, QStringLiteral("PROJET : ") + k.projet).size(10).wrap()
      << text({0, 22, lw, 5.5}, QStringLiteral("Lot : ") + k.lot.toString()).size(10).wrap();
    // The logo is optional; without one its corner stays empty and nothing else moves.
    if (!id.list.logo.isEmpty())
        b << picture({w - 45, 0, 45, 20}, id.list.logo).align(Qt::AlignRight | Qt::AlignTop);
    b << text({w - 90, 20.5, 90, 5.5}, id.list.name).bold().size(9).right().wrap()
      << text({0, 29, w, 9}, title).bold().size(14).center().wrap()
      << text({0, 38.5, w, 6}, QStringLiteral("Date : ") + date).size(10).center()
      << line({0, 46}, {w, 46}, 0.4);
}

// An empty `band` means a heading cell over both rows. `amount` selects the money format and also
// a page total, except for the unit price, which pageTotals() leaves out by name.
struct DetailColumn {
    QString band, caption, field;
    double width;
    bool amount;
};

QList<DetailColumn> detailColumns(bool withBlock) {
    // Columns of one band must stay next to each other, as the headings merge neighbours with the
    // same band. The widths add up to 259.4 mm, a letter page in landscape less two margins of 10
    // mm: with the block 22 + 18 + 45.4 make the same 85.4 as the work column alone, and the other
    // nine take 174.
    QList<DetailColumn> c;
    if (withBlock)
        c << DetailColumn{"BLOC", "N°", "BLOC", 22, false}
          << DetailColumn{"BLOC", "TYPE", "TYPE1", 18, false};
    c << DetailColumn{"", "TRAVAUX", "TRAVAUX", withBlock ? 45.4 : 85.4, false}
      << DetailColumn{"MARCHÉ", "Prix (HT)", "PRIX_SOUS_TRAITANT", 22, true}
      << DetailColumn{"MARCHÉ", "Qte", "QTE_MARCHE", 14, false}
      << DetailColumn{"MARCHÉ", "Montant (HT)", "Montant_MARCHE", 24, true}
      << DetailColumn{"PRÉCÉDENT", "Qte", "QTE_PRECEDENT", 14, false}
      << DetailColumn{"PRÉCÉDENT", "Montant (HT)", "Montant_PRECEDENT", 24, true}
      << DetailColumn{"ACTUELLE", "Qte", "QTE", 14, false}
      << DetailColumn{"ACTUELLE", "Montant (HT)", "Montant_ACTUELLE", 24, true}
      << DetailColumn{"CUMULE", "Qte", "QTE_CUMULE", 14, false}
      << DetailColumn{"CUMULE", "Montant (HT)", "Montant_CUMULE", 24, true};
    return c;
}

// The two heading rows over the lines, from `top`; 12 mm.
void detailHeadings(Band& b, const QList<DetailColumn>& cols, double top) {
    // Walks the columns band by band: `i` is the first column of a band and `j` runs to the first
    // one beyond it.
    double x = 0;
    for (int i = 0; i < cols.size();) {
        const DetailColumn& c = cols[i];
        if (c.band.isEmpty()) { // one cell over both rows
            b << text({x, top, c.width, 12}, c.caption)
                     .bold()
                     .size(9)
                     .center()
                     .frame()
                     .fill(kHeadFill);
            x += c.width;
            ++i;
            continue;
        }
        // The captions go in the lower row while their widths are summed, since the band's cell
        // above can be drawn only when its full width is known. For MARCHÉ that is 22 + 14 + 24 =
        // 60 mm. The first test of the loop holds for `i` itself, so `i = j` always moves forward.
        double span = 0;
        int j = i;
        for (; j < cols.size() && cols[j].band == c.band; ++j) {
            b << text({x + span, top + 6, cols[j].width, 6}, cols[j].caption)
                     .bold()
                     .size(8)
                     .center()
                     .frame()
                     .fill(kHeadFill);
            span += cols[j].width;
        }
        b << text({x, top, span, 6}, c.band).bold().size(9).center().frame().fill(kHeadFill);
        x += span;
        i = j;
    }
}

// A line whose cumulative quantity passes the contract's, as the screen
// marks it: its quantities and cumulative amount in red.
QColor overContract(const Context& c) {
    // The margin of 1e-9 absorbs rounding of sums: 0.1 + 0.2 is slightly more than 0.3 and must
    // not turn red. A null cumulative quantity is never marked; a null contract quantity counts as
    // 0, so any billed quantity then exceeds it.
    const QVariant cumul = c.field(QStringLiteral("QTE_CUMULE"));
    const bool over = !cumul.isNull() &&
                      cumul.toDouble() > c.field(QStringLiteral("QTE_MARCHE")).toDouble() + 1e-9;
    return over ? QColor(200, 0, 0) : QColor();
}

// The totals of the page's lines, at the foot of each detail page, over the
// amount columns; 6 mm from the footer's top.
void pageTotals(Band& b, const QList<DetailColumn>& cols) {
    // `x` follows every column, so each total stands under its own amounts. `labelWidth` grows
    // until the first total is met: without the block columns 85.4 + 22 + 14 = 121.4 mm, the room
    // left of Montant_MARCHE.
    double x = 0, labelWidth = 0;
    bool label = false;
    for (const DetailColumn& c : cols) {
        // Unit prices are money but adding them up has no meaning, so that column counts towards
        // the label's width instead.
        if (c.amount && c.field != QLatin1String("PRIX_SOUS_TRAITANT")) {
            if (!label) {
                // Evaluated for each page as it is printed: with a negative pageFirst the words
                // are left out while the cell keeps its frame.
                b << text({0, 0, labelWidth, 6}, [](const Context& c) -> QVariant {
                         return c.pageFirst < 0 ? QString() : QStringLiteral("TOTAL DE LA PAGE");
                     })
                         .bold().size(8).right().frame().fill(kHeadFill);
                label = true;
            }
            // The sum is made by the report for the lines on the page, so it cannot be computed
            // here, before the page breaks are known.
            b << text({x, 0, c.width, 6}, pageSumOf(c.field)).pattern(kAmount).bold().size(8).right().frame();
        } else if (!label) {
            labelWidth += c.width;
        }
        x += c.width;
    }
}

void detailRow(Band& b, const QList<DetailColumn>& cols) {
    // The least height of a line; the headings, the row and the page totals walk the same column
    // list with the same widths, which keeps their frames aligned.
    b.height = 5.5;
    double x = 0;
    for (const DetailColumn& c : cols) {
        // Names wrap at their spaces; a number stays on one line (smaller
        // when it must): a grouped amount never breaks between its groups.
        Item it = text({x, 0, c.width, 5.5}, field(c.field)).size(8).frame();
        // The order of the tests matters: the unit price is flagged as an amount and takes the
        // first branch, and the prefix test catches all the quantity fields, QTE as well as
        // QTE_MARCHE and the others.
        if (c.amount)
            it.pattern(kAmount).right();
        else if (c.field.startsWith(QLatin1String("QTE")) ||
                 c.field == QLatin1String("PRIX_SOUS_TRAITANT"))
            it.right();
        else
            it.wrap();
        // The choice of colour is made line by line when printing, by overContract() above, for
        // the same three fields that the screen's lines grid marks.
        if (c.field == QLatin1String("QTE") || c.field == QLatin1String("QTE_CUMULE") ||
            c.field == QLatin1String("Montant_CUMULE"))
            it.colorBy(overContract);
        b << it;
        x += c.width;
    }
}

// After the statement's date, for an issued statement: when it was issued.
QString issuedText(const RowSet& sit, int row) {
    // The separator is part of the text, so the caller can append the result to the date whatever
    // the state: a draft, or no row at all, adds nothing.
    if (row < 0 || row >= sit.rowCount() || sit.value(row, "EMISE").toInt() != 1) return {};
    return QStringLiteral("   -   ÉMISE LE : ") +
           sit.value(row, "DATE_EMISSION").toDateTime().toString(QStringLiteral("dd/MM/yyyy"));
}

// An issued statement prints the rates and the contract's amount it was
// issued with.
StatementContract asIssued(StatementContract k, const RowSet& sit, int row) {
    // `k` is a copy, so the caller's contract keeps its present values. A draft, or a row out of
    // range, returns it unchanged and prints with the contract's current rates.
    if (row < 0 || row >= sit.rowCount() || sit.value(row, "EMISE").toInt() != 1) return k;
    // The rates and the total come from the statement's own row. If the contract's rate were
    // changed later, reprinting the issued statement would still show the old one beside the
    // amounts computed with it.
    k.taxeTva = sit.value(row, "TAXE_TVA");
    k.retenue = sit.value(row, "RETENUE");
    k.montantTtc = sit.value(row, "MARCHE_TTC");
    // Without a stored contract, it was issued without amendment.
    k.marche = k.marchesEmis.value(sit.value(row, "N_SITUATION").toInt());
    return k;
}

// The contract's amount with its amendments, from `top`: "MARCHÉ INITIAL
// TTC", one line per amendment (its number, date and object, wrapped), and
// "MONTANT DU MARCHÉ ACTUALISÉ TTC"; the amounts in a column at the right.
// The page keeps its one sheet: an object prints its first 90 characters,
// and when the amendments need more than their room the earliest are summed
// on one line ("Avenants N° 1 à 4"). Returns the height used.
double marketLines(Band& b, const avenant::Marche& m, double top, double w) {
    // The labels take the width left of a 45 mm amount column, less a gap of 2 mm. Titles may
    // wrap, so their heights are measured before it is decided which amendments get a line of
    // their own.
    const double aw = 45, lw = w - aw - 2;
    constexpr double kRow = 5.5;
    constexpr double kRoom = 36.5; // what the page has below its own content
    const auto label = [&](const QString& t, double y) {
        return text({0, y, lw, kRow}, t).size(10).wrap().align(Qt::AlignLeft | Qt::AlignTop);
    };
    // Measures the very item that will be drawn, with the same width and font, so the height kept
    // matches the printed lines; a short title still gets a full row.
    const auto height = [&](const QString& t) {
        return qMax(kRow, wrappedTextHeight(label(t, 0), t));
    };
    QStringList titles;
    QList<double> heights;
    // Taken by value because a long object is shortened for printing: 89 characters plus the
    // ellipsis make 90, and the caller's amendment keeps its full text.
    for (avenant::LigneMarche a : m.avenants) {
        if (a.objet.size() > 90) a.objet = a.objet.left(89).trimmed() + QStringLiteral("…");
        titles << avenant::Marche::titre(a);
        heights << height(titles.last());
    }
    // The latest amendments that fit, with the line of the earliest if any.
    qsizetype first = titles.size();
    double used = 0;
    // Goes back from the latest amendment, keeping 5.5 mm for the summing line as long as earlier
    // ones remain. With one-line titles, six amendments take 33 mm and all fit. With seven, five
    // are accepted, the next would need 33 + 5.5 = 38.5 mm, over 36.5, so the first two are
    // summed.
    while (first > 0 && used + heights[first - 1] + (first > 1 ? kRow : 0) <= kRoom)
        used += heights[--first];
    double y = top;
    // Draws one label with its amount and moves `y` down by the height given, so the calls below
    // must stay in printing order. A title of several lines has its amount beside the first.
    const auto row = [&](const QString& t, double h, double amount, bool bold) {
        Item it = label(t, y).bold(bold);
        it.rect.setHeight(h);
        b << it << text({lw, y, aw, kRow}, grouped(amount)).size(10).bold(bold).right();
        y += h;
    };
    row(QStringLiteral("MARCHÉ INITIAL TTC :"), kRow, m.initialTtc, false);
    // `first` is now the number of amendments without a line of their own. They are added into one
    // amount so that the lines shown still lead from the initial to the updated contract.
    if (first > 0) {
        double sum = 0;
        for (qsizetype i = 0; i < first; ++i)
            sum += m.avenants[i].ttc;
        row(first == 1 ? QStringLiteral("Avenant N° %1 :").arg(m.avenants.first().numero)
                       : QStringLiteral("Avenants N° %1 à %2 :")
                             .arg(m.avenants.first().numero)
                             .arg(m.avenants[first - 1].numero),
            kRow, sum, false);
    }
    for (qsizetype i = first; i < titles.size(); ++i)
        row(titles[i], heights[i], m.avenants[i].ttc, false);
    row(QStringLiteral("MONTANT DU MARCHÉ ACTUALISÉ TTC :"), kRow, m.actualiseTtc, true);
    return y - top;
}

// The summary page: the contractor, the contract, the title, the two tables
// of amounts and the net amount in words.
void summarySection(Report& r, const StatementIdentity& id, const StatementContract& k,
                    const RowSet& sit, int row) {
    // Works for a draft and an issued statement alike: the amounts come from the statement's row,
    // and so does the sum in words once it is issued (SOMME_LETTRES), while a draft has it made
    // from NET_A_PAYER. Positions are in millimetres from the top, and everything below the
    // contract's amount is shifted by `dy`.
    Section& s = r.section(PageSetup::a4Portrait(10));
    const double w = s.page.contentMm().width();
    // Without a valid row it returns an invalid value, which amountOf() prints as a blank, so the
    // page still comes out with its empty tables.
    auto v = [&](const QString& c) {
        return row >= 0 && row < sit.rowCount() ? sit.value(row, c) : QVariant();
    };
    const QString number = str(sit, row, "N_SITUATION");
    Band& b = s.title;

    // 1. The contractor.
    const double lw = w - 55;
    const QStringList who = {QStringLiteral("LE SOUS-TRAITANT : ") + id.list.name,
                             QStringLiteral("ADRESSE : ") + id.list.address,
                             QStringLiteral("R.C.N : ") + id.rc,
                             QStringLiteral("N.I.F : ") + id.nif,
                             QStringLiteral("A.I : ") + id.ai,
                             QStringLiteral("COMPTE : ") + id.compte + QStringLiteral("   RIB : ") +
                                 id.nCompte};
    // One line every 5 mm; the contractor's name, at index 0, is the bold one. The width stops 10
    // mm short of the logo.
    for (int i = 0; i < who.size(); ++i) {
        Item it = text({0, 5.0 * i, lw, 5}, who[i]).size(9.5).wrap();
        if (i == 0) it.bold();
        b << it;
    }
    if (!id.list.logo.isEmpty())
        b << picture({w - 45, 0, 45, 25}, id.list.logo).align(Qt::AlignRight | Qt::AlignTop);

    // 2. The client and the contract.
    b << text({0, 34, w, 5.5}, QStringLiteral("ENTREPRISE : ") + k.client).bold().size(10).wrap()
      << text({0, 39.5, w, 5.5}, contractText(k)).size(10).wrap();
    // The contract's amount; with amendments, the initial contract, each
    // amendment and the updated contract (what follows moves down by dy).
    const double dy = k.marche.hasAvenants() ? marketLines(b, k.marche, 45, w) - 5.5 : 0;
    // Without amendments one line of 5.5 mm stands at 45 and `dy` is 0. marketLines() starts at
    // the same place, so the 5.5 mm already allowed for are taken off its height: with a height of
    // 22 mm the rest moves down by 16.5.
    if (!k.marche.hasAvenants())
        b << text({0, 45, w, 5.5}, QStringLiteral("MONTANT DU MARCHÉ TTC :  ") + grouped(k.montantTtc))
                 .size(10);

    // 3. The title.
    b << text({0, 55 + dy, w, 9},
              QStringLiteral("DECOMPTE GENERAL PROVISOIRE DE LA SITUATION N°: ") + number)
             .bold()
             .size(13)
             .center()
             .wrap()
      << text({0, 64.5 + dy, w, 6}, QStringLiteral("Date  : ") + dateText(v("DATE_SUTUATION")) +
                                   issuedText(sit, row))
             .size(10)
             .center()
      << line({0, 72 + dy}, {w, 72 + dy}, 0.4);

    // 4. The amounts: cumulative, previous, this statement.
    const double cw[] = {w - 3 * 45, 45, 45, 45};
    // Draws one row of four cells. A heading row is centred, filled and bold whatever `bold` says;
    // in the others the first cell is a label and the three that follow are right-aligned amounts.
    auto rowAt = [&](double y, double h, const QList<Content>& cells, bool bold, bool head,
                     double pt) {
        double x = 0;
        for (int i = 0; i < 4; ++i) {
            Item it = text({x, y, cw[i], h}, cells[i]).size(pt).frame();
            if (head)
                it.center().fill(kHeadFill);
            else if (i > 0)
                it.pattern(kAmount).right();
            it.bold(bold || head);
            b << it;
            x += cw[i];
        }
    };
    const QString S = QStringLiteral("SITUATION");
    // The order of the headings, cumulative, previous, current, fixes the order of the cells in
    // the rows below: the C_ field, the P_ field, then the plain one.
    rowAt(80 + dy, 8,
          {S, QStringLiteral("CUMULE"), QStringLiteral("PRÉCÉDENT"), QStringLiteral("ACTUELLE")},
          false, true, 10);
    rowAt(88 + dy, 8,
          {QStringLiteral("TOTAL (HT)"), amountOf(v("C_MONTANT_HT")), amountOf(v("P_MONTANT_HT")),
           amountOf(v("MONTANT_HT"))},
          false, false, 10);
    rowAt(96 + dy, 8,
          {M_T_TVA(k.taxeTva), amountOf(v("C_MONTANT_TVA")), amountOf(v("P_MONTANT_TVA")),
           amountOf(v("MONTANT_TVA"))},
          false, false, 10);
    rowAt(104 + dy, 8,
          {QStringLiteral("TOTAL (TTC)"), amountOf(v("C_MONTANT_TTC")),
           amountOf(v("P_MONTANT_TTC")), amountOf(v("MONTANT_TTC"))},
          true, false, 10);

    // 5. What is withheld, and the net amount.
    const double rw = w - 60;
    // One row of the second table, with a 60 mm amount at the right. `head` centres and fills both
    // cells and leaves out the number pattern, as its second cell holds a word.
    auto retenue = [&](double y, double h, const QString& label, const Content& amount, bool bold,
                       double pt, bool head) {
        Item a = text({0, y, rw, h}, label).size(pt).bold(bold).frame();
        Item c = text({rw, y, 60, h}, amount).size(pt).bold(bold).frame();
        if (head) {
            a.center().fill(kHeadFill);
            c.center().fill(kHeadFill);
        } else {
            c.pattern(kAmount).right();
        }
        b << a << c;
    };
    retenue(120 + dy, 8, QStringLiteral("RETENUES"), QStringLiteral("TOTAL"), true, 10, true);
    retenue(128 + dy, 8, QStringLiteral("PENALITE"), amountOf(v("PENALITE")), false, 10, false);
    retenue(136 + dy, 8, RETENUE_GARANTIE(k.retenue), amountOf(v("RETENUE_GARANTIE")), false, 10, false);
    // The advance's repayment while the contract has one being repaid, the
    // other deductions when there are some: a statement without either
    // prints as it always did.
    double y = 144 + dy;
    // A null converts to 0, so a deduction that was never entered counts as none. The repayment
    // row also prints when just the cumulative figure is non-zero, even if this statement repays
    // nothing.
    const auto some = [&](const char* c) { return v(QLatin1String(c)).toDouble() != 0; };
    if (some("REMB_AVANCE") || some("C_REMB_AVANCE")) {
        retenue(y, 8, QStringLiteral("REMBOURSEMENT AVANCE"), amountOf(v("REMB_AVANCE")), false,
                10, false);
        y += 8;
    }
    if (some("AUTRES_RETENUE")) {
        retenue(y, 8, QStringLiteral("AUTRES RETENUES"), amountOf(v("AUTRES_RETENUE")), false, 10,
                false);
        y += 8;
    }
    // `y` has moved by 8 mm for each optional row, so the net amount starts at 144, 152 or 160 mm,
    // plus `dy`, without a gap.
    retenue(y, 10, QStringLiteral("MONTANT A PAYER"), amountOf(v("NET_A_PAYER")), true, 12,
            false);

    // 6. The net amount in words.
    b << text({0, y + 20, w, 6}, QStringLiteral("La présente décompte est arrêté à la somme de :"))
             .bold()
             .underline()
             .size(10.5)
      << text({0, y + 27, w, 12},
              v("EMISE").toInt() == 1 ? v("SOMME_LETTRES").toString() : Somme(v("NET_A_PAYER")))
             .size(10.5)
             .wrap()
             .align(Qt::AlignLeft | Qt::AlignTop);
    // The words end at y + 39, which leaves 2 mm. At the most, with both optional rows and 42 mm
    // for the amendments, this is 243 mm, against 253 mm between the margins of an A4 page above
    // the 24 mm footer.
    b.height = y + 41;

    // 7. Signatures and the page footer.
    statementFooter(s, number);
}

QString identityText(const RowSet& rows, const QString& column) {
    return str(rows, 0, column);
}

ListLayout listLayout(const Identity& identity, const QString& title) {
    ListLayout l;
    l.page = PageSetup::a4Landscape(5);
    l.identity = identity;
    l.title = title;
    return l;
}

ListColumn amount(const QString& caption, const QString& field, double width) {
    return {caption, field, width, {Format::Pattern, kAmount}, true};
}

} // namespace

// Reads the first row. With no row at all the texts are empty and the logo is an empty array, for
// which the pages draw no picture; the printout goes on without the company's details.
StatementIdentity statementIdentity(const RowSet& rows) {
    StatementIdentity id;
    id.list.name = identityText(rows, "ENTREPRISE");
    id.list.address = identityText(rows, "ADRESSE");
    id.list.activity = identityText(rows, "ACTIVITE");
    id.list.mobile = identityText(rows, "MOBILE1");
    id.list.phone = identityText(rows, "TEL1");
    id.list.logo = rows.isEmpty() ? QByteArray() : rows.value(0, "LOGO").toByteArray();
    id.rc = identityText(rows, "N_RC");
    id.nif = identityText(rows, "NIF");
    id.ai = identityText(rows, "ARTICLE_A_IMPOSITION");
    id.compte = identityText(rows, "COMPTE");
    id.nCompte = identityText(rows, "N_COMPTE");
    return id;
}

// Gathers what the statement prints about its contract as it stands now; asIssued() replaces part
// of it later. Database errors are not caught here, they go up to the caller.
StatementContract statementContract(const QSqlDatabase& db, const QVariant& numProjet,
                                    const QVariant& numContrat) {
    StatementContract k;
    // The outer join keeps the project's name when it has no company; the client then prints
    // empty.
    const RowSet p = RowSet::fetch(
        db,
        QStringLiteral("SELECT P.PROJET, E.ENTREPRISE FROM PROJET P"
                       " LEFT JOIN ENTREPRISE E ON E.NUM_ENTREPRISE = P.NUM_ENTREPRISE"
                       " WHERE P.NUM_PROJET = ?"),
        {numProjet});
    k.projet = str(p, 0, "PROJET");
    k.client = str(p, 0, "ENTREPRISE");
    const RowSet c = situation::contrats(db, numProjet);
    // The key as the workspace holds it may be a number or its text.
    int row = -1;
    // Compared as text, so the number 12 and the string "12" are the same contract. The loop ends
    // at the first match.
    for (int i = 0; i < c.rowCount() && row < 0; ++i)
        if (c.value(i, "NUM_CONTRAT").toString() == numContrat.toString()) row = i;
    if (row >= 0) {
        k.observation = c.value(row, "OBSERVATION");
        // From here the key is the one read from the database rather than the caller's, and the
        // amendments below are looked up with it.
        k.numContrat = c.value(row, "NUM_CONTRAT");
        k.lot = c.value(row, "LOT");
        k.taxeTva = c.value(row, "TAXE_TVA");
        k.retenue = c.value(row, "RETENUE");
        k.montantTtc = c.value(row, "MONTANT_TTC");
        k.marche = avenant::marche(db, numProjet, k.numContrat);
        k.marchesEmis = avenant::marchesEmis(db, numProjet, k.numContrat);
    } else {
        // An unknown contract keeps the number it was asked for; its other fields stay empty, so
        // the rates print as 0% and no amendment is shown.
        k.numContrat = numContrat;
    }
    return k;
}

// The rate goes through plainNumber(): 19 gives "(19%)" and 7.5 gives "(7.5%)". The retention's
// label below is made the same way.
QString M_T_TVA(const QVariant& taxeTva) {
    return QStringLiteral("  MONTANT TOTAL (TVA) (") + plainNumber(taxeTva) + QStringLiteral("%)");
}

QString RETENUE_GARANTIE(const QVariant& retenue) {
    return QStringLiteral("RETENUE DE GARANTIE (") + plainNumber(retenue) + QStringLiteral("%)");
}

// A null amount converts to 0, so the words are then those of zero.
QString Somme(const QVariant& netAPayer) {
    return CurrToWords(QStringLiteral(" Dinars"), netAPayer.toDouble());
}

Report situationReport(const StatementIdentity& id, const StatementContract& current,
                       const RowSet& sit, int row, const DataSource& lines, bool byBlock) {
    // Done before anything is printed, so the title, the rates and the contract's amount all come
    // from the same version of the contract.
    const StatementContract k = asIssued(current, sit, row);
    Report r;
    r.name =
        byBlock ? QStringLiteral("R_PROJET_SITUATION_BLOC") : QStringLiteral("R_PROJET_SITUATION");
    const QString number = str(sit, row, "N_SITUATION");
    // For statement 3 by block this gives "Situation 3 par bloc - ", then the project's name and "
    // - contrat " with its number.
    r.fileName = QStringLiteral("Situation ") + number +
                 (byBlock ? QStringLiteral(" par bloc") : QString()) + QStringLiteral(" - ") +
                 k.projet + QStringLiteral(" - contrat ") + k.numContrat.toString();
    const QString date =
        row >= 0 && row < sit.rowCount()
            ? dateText(sit.value(row, "DATE_SUTUATION")) + issuedText(sit, row)
            : QString();
    const QString title =
        QStringLiteral("DECOMPTE GENERAL PROVISOIRE DE LA SITUATION N°: ") + number;

    Section& s = r.section(PageSetup::letterLandscape(10));
    // Only the address is kept: the caller's source must outlive the returned report, until it has
    // been shown.
    s.data = &lines;
    const double w = s.page.contentMm().width();
    // The block once, as a heading over its lines (its name would wrap on
    // many lines in a narrow column and leave the pages half empty).
    const QList<DetailColumn> cols = detailColumns(false);
    // Asking for blocks without any line falls through to the other layout, because a group header
    // appears with a first line and the page would otherwise have no title.
    if (byBlock && lines.rowCount() > 0) {
        // Each block on pages of its own, the title naming it at the top of each.
        Group& g = s.groupBy(QStringLiteral("BLOC"));
        g.newPage = true;
        g.keepTogether = true;
        g.repeatHeader = true;
        // Evaluated when a header is printed, from the line the context stands on, so each block's
        // pages carry that block's name. The fixed part of the title is copied in, since the
        // lambda outlives this function.
        const Expression blockTitle = [title](const Context& c) -> QVariant {
            return title + QStringLiteral(", BLOC: ") + c.field("BLOC").toString() +
                   QStringLiteral(", TYPE:") + c.field("TYPE1").toString();
        };
        detailTitle(g.header, w, id, k, blockTitle, date);
        detailHeadings(g.header, cols, 49);
        // 49 mm of title block plus the 12 mm of the two heading rows, which start right under it.
        g.header.height = 61;
    } else {
        // Without lines the title block still prints; the headings come with
        // the first line.
        detailTitle(s.title, w, id, k, title, date);
        s.title.height = 49;
        detailHeadings(s.columnHeader, cols, 0);
        s.columnHeader.height = 12;
        s.repeatColumnHeader = true;
        // The block's name is a 6 mm strip over its lines, repeated on each page the block runs
        // onto, since the lines themselves have no block column.
        if (lines.rowCount() > 0) {
            Group& g = s.groupBy(QStringLiteral("BLOC"));
            g.repeatHeader = true;
            g.header.height = 6;
            g.header << text({0, 0, w, 6}, [](const Context& c) -> QVariant {
                            return QStringLiteral("BLOC : ") + c.field("BLOC").toString() +
                                   QStringLiteral("      TYPE : ") + c.field("TYPE1").toString();
                        })
                            .bold()
                            .size(9)
                            .frame()
                            .fill(QColor(230, 236, 250))
                            .wrap();
        }
    }
    detailRow(s.row, cols);
    // The totals take the first 6 mm of the footer and the signature captions start at 8, the
    // value passed on the next line, which also makes the footer 24 + 8 = 32 mm high.
    pageTotals(s.pageFooter, cols);
    statementFooter(s, number, 8);

    // Added last, so the summary follows the detail pages; it is a section of its own because it
    // is A4 portrait while the details are letter landscape.
    summarySection(r, id, k, sit, row);
    return r;
}

namespace {
Report paymentList(const Identity& identity, const DataSource& rows, const QString& name,
                   const QString& title) {
    ListLayout l = listLayout(identity, title);
    // The positions of these columns are used below: 5 is VALIDE, 6 OBSERVATION and 7 MONTANT,
    // counted from 0. A column inserted or moved here means changing those indexes too.
    l.columns = {
        {"PROJET", "PROJET", 36},           {"DATE", "DATE_PAIEMENT", 15, {Format::Date, {}}},
        {"MODE", "MODE_REGLEMENT", 15},     {"COMPTE", "COMPTE1", 18},
        {"N° CHEQUE RECU", "N_CHEQUE", 18}, {"VALIDE", "VALIDE", 14},
        {"OBSERVATION", "OBSERVATION", 40}, amount("MONTANT", "MONTANT", 28)};
    // The total counts the validated payments only (a cheque not yet
    // cashed is not money received); the others are totalled apart.
    l.totalLabel = QStringLiteral("TOTAL DES PAIEMENTS VALIDÉS");
    l.totalLabelColumn = 6;
    Report r = listReport(name, l, rows);
    Section& s = *r.sections.first();
    // Takes the row as an argument because the sums below visit rows other than the current one. A
    // null counts as not validated.
    const auto validated = [](const Context& c, int row) {
        return c.fieldAt(row, QStringLiteral("VALIDE")).toInt() == 1;
    };
    // Replaces the raw value of the cell by words; the column's position and frame stay those made
    // by listReport().
    s.row.items[5].content = Expression([validated](const Context& c) -> QVariant {
        return validated(c, c.row) ? QStringLiteral("VALIDE") : QStringLiteral("NON VALIDE");
    });
    s.row.items[5].center();
    // Adds the rows from c.first up to but not including c.last whose state matches. With 100 and
    // 200 validated and 50 not, the total line shows 300 and the line under it 50.
    const auto sumWhere = [validated](bool valid) {
        return Expression([validated, valid](const Context& c) -> QVariant {
            double total = 0;
            for (int r = c.first; r < c.last; ++r)
                if (validated(c, r) == valid) total += c.fieldAt(r, QStringLiteral("MONTANT")).toDouble();
            return total;
        });
    };
    // The total's item is recognised by its rectangle, so these arguments have to give the
    // geometry listReport() used for the summary. If they differed, no item would match and the
    // total would keep its original content.
    const QList<QRectF> tot = listColumnRects(l, 1, 6.5);
    for (Item& it : s.summary.items)
        if (it.rect == tot[7]) it.content = sumWhere(true);
    // Makes room for a second line, which reuses the rectangles of the first moved down by 7 mm.
    s.summary.height += 7;
    Item pending = text(tot[6].translated(0, 7), QStringLiteral("NON VALIDÉS (non comptés)"))
                       .bold().size(8.5).center().frame().fill(QColor(230, 230, 230));
    Item pendingSum = text(tot[7].translated(0, 7), sumWhere(false)).bold().size(8.5).right().frame();
    pendingSum.format = {Format::Pattern, kAmountLong};
    s.summary << pending << pendingSum;
    return r;
}
} // namespace

// Shares its layout with the payment journal; the names differ. `name` identifies the report,
// while `fileName` is a default that printPaiements() completes when there are rows.
Report paiementsReport(const Identity& identity, const DataSource& rows) {
    Report r = paymentList(identity, rows, QStringLiteral("R_PROJET_CONTRAT_PAIEMENT"),
                           QStringLiteral("CONTRAT_PAIEMENT"));
    r.fileName = QStringLiteral("Paiements");
    return r;
}

Report journalPaiementReport(const Identity& identity, const DataSource& rows) {
    Report r = paymentList(identity, rows, QStringLiteral("R_JOURNAL_PAIEMENT"),
                           QStringLiteral("JOURNAL_PAIEMENT"));
    r.fileName = QStringLiteral("Journal des paiements");
    return r;
}

Report journalSituationReport(const Identity& identity, const DataSource& rows) {
    ListLayout l = listLayout(identity, QStringLiteral("JOURNAL CONTRAT SITUATION ALL"));
    // Nine columns, without the paid and remaining amounts. The label of the totals goes in column
    // 2, OBSERVATION, the last one before the amounts.
    l.columns = {{"PROJET", "PROJET", 34},
                 {"DATE", "DATE_SUTUATION", 15, {Format::Date, {}}},
                 {"OBSERVATION", "OBSERVATION", 32},
                 amount("MONTANT HT", "MONTANT_HT", 24),
                 amount("MONTANT TVA", "MONTANT_TVA", 22),
                 amount("MONTANT TTC", "MONTANT_TTC", 24),
                 amount("PENALITÉ", "PENALITE", 18),
                 amount("RETENUE G.", "RETENUE_GARANTIE", 20),
                 amount("NET A PAYER", "NET_A_PAYER", 24)};
    l.totalLabelColumn = 2;
    Report r = listReport(QStringLiteral("R_PROJET_CONTRAT_SITUATION_ALL"), l, rows);
    r.fileName = QStringLiteral("Journal des situations");
    return r;
}

// ---- the workspace's buttons

namespace {
bool printStatement(Data1& data, const QVariant& numProjet, const QVariant& numContrat,
                    const RowSet& situations, int row, const RowSet& lines, bool byBlock,
                    QWidget* parent) {
    // Without a current statement nothing is printed and no message appears; the caller just gets
    // false.
    if (row < 0 || row >= situations.rowCount()) return false;
    StatementContract k;
    try {
        // The client company is read for this printout only.
        k = statementContract(data.C1(), numProjet, numContrat);
    } catch (const DbError& e) {
        // The user sees the database's message and no half-filled statement is shown.
        Messages::error(e.text());
        return false;
    }
    // Declared before the report and alive until the function returns, because the report points
    // to it. `lines` must be those of the statement at `row`: nothing here compares the two.
    const RowSetSource source(lines);
    const Report r =
        situationReport(statementIdentity(data.IDENTITE()), k, situations, row, source, byBlock);
    return showReport(r, parent);
}
} // namespace

bool printSituation(Data1& data, const QVariant& numProjet, const QVariant& numContrat,
                    const RowSet& situations, int row, const RowSet& lines, QWidget* parent) {
    return printStatement(data, numProjet, numContrat, situations, row, lines, false, parent);
}

bool printSituationBloc(Data1& data, const QVariant& numProjet, const QVariant& numContrat,
                        const RowSet& situations, int row, const RowSet& lines, QWidget* parent) {
    return printStatement(data, numProjet, numContrat, situations, row, lines, true, parent);
}

bool printPaiements(Data1& data, const QVariant& numProjet, const RowSet& rows, QWidget* parent) {
    // The payment rows are those of one project, so its name is read once and, further down,
    // supplied as a constant PROJET column, which the shared list layout expects.
    QString projet;
    try {
        projet = scalar(data.C1(), QStringLiteral("SELECT PROJET FROM PROJET WHERE NUM_PROJET = ?"),
                        {numProjet})
                     .toString();
    } catch (const DbError& e) {
        Messages::error(e.text());
        return false;
    }
    // The second source reads through the first, so both must stay alive, in this order, until the
    // report has been shown.
    const RowSetSource base(rows);
    const ConstantColumnSource source(base, QStringLiteral("PROJET"), projet);
    Report r = paiementsReport(statementIdentity(data.IDENTITE()).list, source);
    // The contract's number is taken from the first payment, all the rows being of one contract;
    // an empty list has none to give and keeps the name "Paiements".
    if (!rows.isEmpty())
        r.fileName = QStringLiteral("Paiements - ") + projet + QStringLiteral(" - contrat ") +
                     rows.value(0, QStringLiteral("NUM_CONTRAT")).toString();
    return showReport(r, parent);
}

bool printJournalPaiement(Data1& data, const RowSet& rows, const QList<int>& shown,
                          QWidget* parent) {
    // `shown` picks the rows to print, so a journal narrowed by its search box prints as it is
    // seen and its totals cover just those rows.
    const RowSetSource source(rows, shown);
    return showReport(journalPaiementReport(statementIdentity(data.IDENTITE()).list, source),
                      parent);
}

bool printJournalSituation(Data1& data, const RowSet& rows, const QList<int>& shown,
                           QWidget* parent) {
    // As for the payments, the printout is limited to the rows visible in the journal.
    const RowSetSource source(rows, shown);
    return showReport(journalSituationReport(statementIdentity(data.IDENTITE()).list, source),
                      parent);
}

} // namespace dalu::report
