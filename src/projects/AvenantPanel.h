#pragma once
// The amendments of the current contract, under the contract list of the
// project workspace: the contract as "Marché initial + avenants = Marché
// actualisé" (HT and TTC), the list of its amendments and, below, the changes
// of the current amendment, each list with its "Ajouter", "Modifier" and
// "Supprimé" (task "B_Avenant").

#include <QVariant>
#include <QWidget>

class QLabel;

namespace dalu {

class Data1;
class DataGrid;
class RecordCommands;

class AvenantPanel : public QWidget {
    Q_OBJECT
public:
    explicit AvenantPanel(Data1& data, QWidget* parent = nullptr);

    // The contract shown (both null: none).
    void setContract(const QVariant& numProjet, const QVariant& numContrat);

    DataGrid* avenants() const { return avenants_; }
    DataGrid* changements() const { return changements_; }
    RecordCommands* avenantCommands() const { return avenantCmd_; }
    RecordCommands* changeCommands() const { return changeCmd_; }
    QLabel* marcheLabel() const { return marche_; }

    void readAvenants();
    void readChangements();

    // "B_Avenant": the task of changing a contract's amendments.
    static QString task() { return QStringLiteral("B_Avenant"); }

private:
    void declareAvenants();
    void declareChangements();
    void showMarche();
    QWidget* bar(RecordCommands* cmd, const QString& title);

    Data1& data_;
    QVariant projet_, contrat_;
    DataGrid* avenants_;
    DataGrid* changements_;
    RecordCommands* avenantCmd_ = nullptr;
    RecordCommands* changeCmd_ = nullptr;
    QLabel* marche_;
};

} // namespace dalu
