#pragma once
// The product screen TF_Produit ("Produits"): every product in one column,
// a search box, and the three commands. A product named by a purchase line
// keeps its name and cannot be deleted ("Produit Utulisé.").

#include <QDialog>

class QLineEdit;

namespace dalu {

class Data1;
class DataGrid;
class RecordCommands;

class TF_Produit : public QDialog {
    Q_OBJECT
public:
    explicit TF_Produit(Data1& data, QWidget* parent = nullptr);

    DataGrid* grid() const { return grid_; }
    RecordCommands* commands() const { return cmd_; }
    QLineEdit* searchBox() const { return search_; }
    void readProduits();

private:
    Data1& data_;
    DataGrid* grid_;
    RecordCommands* cmd_;
    QLineEdit* search_;
};

// Makes the "Produits (F4)" button and the "PRODUITS" tile open the screen.
void registerProduitScreen();

} // namespace dalu
