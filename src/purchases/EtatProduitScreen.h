#pragma once
// The product state screen TF_ETAT_PRODUIT ("F_ETAT_PRODUIT"): every line
// bought on a purchase document, with its project, supplier and date, so
// that the grid's filters and footer give the quantities and amounts of a
// product per project, supplier or period. Read-only; the rows are those of
// its opening. Exports the grid and prints "ETAT DES PRODUITS" (the rows the
// grid shows, in its order).

#include "reports/ListReport.h"

#include <QDialog>

class QLineEdit;
class QToolButton;

namespace dalu {

class Data1;
class DataGrid;

class TF_ETAT_PRODUIT : public QDialog {
    Q_OBJECT
public:
    explicit TF_ETAT_PRODUIT(Data1& data, QWidget* parent = nullptr);

    DataGrid* grid() const { return grid_; }
    QLineEdit* searchBox() const { return search_; }
    bool exportXlsx();
    bool print();

private:
    Data1& data_;
    DataGrid* grid_;
    QLineEdit* search_;
};

// The printout over `rows` (the grid's shown rows).
report::Report etatProduitReport(const report::Identity& identity, const report::DataSource& rows);

// Makes the "ETAT PRODUIT" button open the screen.
void registerEtatProduitScreen();

} // namespace dalu
