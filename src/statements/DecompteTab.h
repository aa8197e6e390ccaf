#pragma once
// The tab "RETENUE ET DÉCOMPTE" of the statement workspace, for the current
// contract: the retention held, given back and left; the releases
// ("Restitution de la retenue de garantie"), added, changed, deleted and
// printed through the shared editors; the final account ("Décompte
// définitif"), previewed, drawn, cancelled (each under its right) and
// printed. It follows every post's saves through the change events.

#include "data/RowSet.h"
#include "ui/RecordDialog.h"

#include <QDate>
#include <QVariant>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace dalu {

class Data1;
class DataGrid;
class DateEdit;
class MoneyEdit;
class RecordCommands;
class SuggestionCombo;

// A release: date, the acceptance it follows, the amount (at most what is
// left, proposed), a remark.
class TF_Ajouter_Modifier_RESTITUTION_RETENUE : public RecordDialog {
    Q_OBJECT
public:
    // `left`: what may still be given back, this release's own amount included.
    TF_Ajouter_Modifier_RESTITUTION_RETENUE(Record& record, double left, QWidget* parent = nullptr);

    DateEdit* dateBox() const { return date_; }
    SuggestionCombo* receptionBox() const { return reception_; }
    MoneyEdit* amountBox() const { return amount_; }
    QLineEdit* remarkBox() const { return remark_; }

private:
    DateEdit* date_;
    SuggestionCombo* reception_;
    MoneyEdit* amount_;
    QLineEdit* remark_;
};

class DecompteTab : public QWidget {
    Q_OBJECT
public:
    explicit DecompteTab(Data1& data, QWidget* parent = nullptr);

    // The contract shown (none: both null).
    void setContract(const QVariant& numProjet, const QVariant& numContrat);
    void reread();

    DataGrid* restitutions() const { return restitutions_; }
    RecordCommands* restitutionCommands() const { return commands_; }
    QLabel* retenueLine() const { return retenue_; }
    QLabel* decompteLine() const { return etat_; }
    QPushButton* etablirButton() const { return etablir_; }
    QPushButton* annulerButton() const { return annuler_; }

    // "Établir le décompte définitif" dated `date` (asked when invalid) /
    // "Annuler le décompte définitif"; false when refused (said).
    bool etablir(const QDate& date = {});
    bool annuler();
    bool printRestitution();
    bool printDecompte();

private:
    void updateState();

    Data1& data_;
    QVariant projet_, contrat_;
    DataGrid* restitutions_;
    RecordCommands* commands_;
    QLabel* retenue_;
    QLabel* etat_;
    QPushButton* etablir_;
    QPushButton* annuler_;
    double left_ = 0;
    bool closed_ = false;
};

} // namespace dalu
