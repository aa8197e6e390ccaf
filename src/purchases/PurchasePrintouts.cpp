/*
 * Turns row sets into report descriptions for the layout to place on pages. The three lists fill a
 * ListLayout and hand it to listReport; the statement builds its section with buildList and then
 * alters the result, rewriting the title and, when detailed, adding a summary and sub-rows.
 * Columns name fields of the rows, and the layout refuses a band naming a field the data lacks.
 * Several steps address columns by position, so inserting or moving one means revisiting those
 * numbers.
 */
#include "purchases/PurchasePrintouts.h"

#include "purchases/PurchaseQueries.h"

namespace dalu::report {

namespace {
const Format kMoney{Format::Pattern, kAmountLong};
} // namespace

Report supplierStatementReport(const Identity& identity, const DataSource& rows, const StatementPrint& p) {
    Report r;
    r.name = QStringLiteral("SITUATION_FOURNISSEUR");
    ListLayout l;
    l.identity = identity;
    l.title = QStringLiteral("SITUATION DE FOURNISSEUR : ");
    l.subtitle = QStringLiteral("Date du : %1     au : %2").arg(p.du, p.au);
    l.showPrintedAt = false;
    // Having a line callback is what makes the statement detailed: it sets the flag of the ACHAT
    // and VERSEMENT columns and enables the summary and detail below.
    const bool detailed = bool(p.lines);
    l.columns = {{"NUM", "NUM", 8},
                 {"OPERATION", "OPERATION", 24},
                 {"DATE", "DATEP", 14, {Format::DateTime, {}}},
                 moneyColumn("ANCIEN SOLDE", "ANCIEN_SOLDE", 16, kAmountLong, false),
                 moneyColumn("ACHAT", "NET_A_PAYER", 16, kAmountLong, detailed),
                 moneyColumn("VERSEMENT", "VERSEMENT", 16, kAmountLong, detailed),
                 moneyColumn("NOUVEAU SOLDE", "SOLDE_GLOBAL", 16, kAmountLong, false)};
    l.totalLabel = QStringLiteral("T O T A L");
    l.totalLabelColumn = 3;
    Section& s = r.section();
    // Only the address is kept, so `rows` must outlive the returned report.
    s.data = &rows;
    buildList(s, l);

    // The title names the supplier of the rows (the chosen one without rows).
    const QString fournisseur = p.fournisseur;
    // The title is recognised by its exact text, so this has to run after buildList and with
    // l.title unchanged.
    for (Item& it : s.title.items)
        if (const auto* t = std::get_if<QString>(&it.content); t && *t == l.title)
            it.content = Expression([title = l.title, fournisseur](const Context& c) -> QVariant {
                // The name is read only if the rows have that column and a row is current (the row
                // is -1 without rows); otherwise, or when it is empty, the chosen supplier is
                // printed.
                const bool named = c.columnIndex && c.columnIndex->contains(QStringLiteral("FOURNISSEUR"));
                const QString who = named && c.row >= 0 ? c.field(QStringLiteral("FOURNISSEUR")).toString() : QString();
                return title + (who.isEmpty() ? fournisseur : who);
            });

    if (detailed) {
        // Under "NOUVEAU SOLDE", the balance of the last row (empty without rows).
        const QList<QRectF> tot = listColumnRects(l, 1, 6.5);
        // Index 6 is NOUVEAU SOLDE. The layout gives the summary the last row as its current one,
        // so a plain field is enough here.
        Item last = text(tot[6], field(QStringLiteral("SOLDE_GLOBAL"))).bold().size(8.5).right().frame().fill(
            QColor(230, 230, 230));
        last.format = kMoney;
        s.summary << last;

        // Each purchase's lines under its row, in the columns of the row.
        const QList<QRectF> cell = listColumnRects(l, 0, 5);
        s.detail.row.height = 5;
        // `col` counts the statement's columns from 0: the product goes under OPERATION (1), the
        // quantity under ACHAT (4), the price under VERSEMENT (5) and the amount under NOUVEAU
        // SOLDE (6). Wrapping lets a long product name raise its row.
        auto put = [&](int col, const char* f, Format fmt, Qt::Alignment a) {
            Item it = text(cell[col], field(QString::fromLatin1(f))).size(8).italic().frame(Left | Right | Bottom)
                          .align(a | Qt::AlignVCenter).wrap();
            it.format = fmt;
            s.detail.row << it;
        };
        put(1, "PRODUIT", {}, Qt::AlignLeft);
        put(4, "QTE", {}, Qt::AlignRight);
        put(5, "PRIX_ACHAT", kMoney, Qt::AlignRight);
        put(6, "MONTANT", kMoney, Qt::AlignRight);
        // The callback is copied into the lambda because it is called during layout, when `p` may
        // be gone. A null result means no lines under the row.
        s.detail.rows = [lines = p.lines](const Context& master) -> std::shared_ptr<const DataSource> {
            if (master.field(QStringLiteral("OPERATION")).toString() != purchases::kAchat) return nullptr;
            const QVariant num = master.field(QStringLiteral("NUM_ACHAT"));
            if (num.isNull() || num.toInt() <= 0) return nullptr;
            return lines(num);
        };
    }
    return r;
}

Report fournisseursReport(const Identity& identity, const DataSource& rows) {
    ListLayout l;
    l.identity = identity;
    l.title = QStringLiteral("ETAT FOURNISSEUR GLOBAL");
    l.columns = {{"FOURNISSEUR", "FOURNISSEUR", 40},           {"MOBILE", "MOBILE1", 18},
                 moneyColumn("SOLDE INITIAL", "SOLDE_INITIAL", 20), moneyColumn("ACHAT", "ACHAT", 20),
                 moneyColumn("VERSEMENT", "VERSEMENT", 20),         moneyColumn("SOLDE", "SOLDE", 20)};
    l.totalLabelColumn = 1;
    return listReport(QStringLiteral("ETAT_FOURNISSEUR_GLOBAL"), l, rows);
}

Report fournisseurProjetReport(const Identity& identity, const DataSource& rows) {
    ListLayout l;
    l.identity = identity;
    l.title = QStringLiteral("ETAT FOURNISSEUR GLOBAL PAR PROJET");
    // PROJET is not a column of the balances query; fournisseurProjet adds it to the rows
    // afterwards.
    l.columns = {{"FOURNISSEUR", "FOURNISSEUR", 34},           {"PROJET", "PROJET", 30},
                 moneyColumn("SOLDE INITIAL", "SOLDE_INITIAL", 20), moneyColumn("ACHAT", "ACHAT", 20),
                 moneyColumn("VERSEMENT", "VERSEMENT", 20),         moneyColumn("SOLDE", "SOLDE", 20)};
    l.totalLabelColumn = 1;
    return listReport(QStringLiteral("ETAT_FOURNISSEUR_GLOBAL_PAR_PROJET"), l, rows);
}

Report achatsReport(const Identity& identity, const DataSource& rows) {
    ListLayout l;
    l.identity = identity;
    l.title = QStringLiteral("OPERATION ACHATS");
    l.columns = {{"N°", "NUM_ACHAT", 7},
                 {"OPERATION", "OPERATION", 13},
                 {"FOURNISSEUR", "FOURNISSEUR", 24},
                 {"DATE", "DATE_ACHAT", 15, {Format::DateTime, {}}},
                 moneyColumn("TOTAL", "TOTAL", 16),
                 moneyColumn("REMISE", "REMISE", 13),
                 moneyColumn("NET A PAYER", "NET_A_PAYER", 16),
                 moneyColumn("VERSEMENT", "VERSEMENT", 16),
                 moneyColumn("RESTE", "RESTE", 16),
                 {"COMPTE", "COMPTE1", 13},
                 {"PROJET", "PROJET", 22}};
    // Positions 4 to 8 are TOTAL, REMISE, NET A PAYER, VERSEMENT and RESTE, with N° at 0; a column
    // inserted before them shifts this range.
    for (int i = 4; i <= 8; ++i)
        l.columns[i].format = {Format::Pattern, kAmount};
    l.totalLabelColumn = 2;
    return listReport(QStringLiteral("OPERATION_ACHATS"), l, rows);
}

} // namespace dalu::report
