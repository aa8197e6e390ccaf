#pragma once
// The project workspace TF_PROJET ("LES PROJETS"): five tabs, "PROJET",
// "CONTRAT", "BLOC", "TRAVAUX" and "ENTREPRISE", each a bar (add, modify,
// delete, context, search) over a read-only grid.
//
// The first four lists form a chain: the contracts of the current project,
// the blocks of the current contract, the priced works of the current block;
// moving in a list re-reads the lists below it. Each list is re-read when its
// tab is entered (so its figures are current) and when its table's change
// event arrives. A double-click on a project, contract or block opens the
// next tab; on a works row or a company it modifies the row.

#include <QDialog>
#include <QVariant>
#include <functional>
#include <utility>
#include <vector>

class QLineEdit;
class QTabWidget;

namespace dalu {

class AvenantPanel;
class Data1;
class LiveRead;
class DataGrid;
class RecordCommands;

class TF_PROJET : public QDialog {
    Q_OBJECT
public:
    enum Tab { PROJET, CONTRAT, BLOC, TRAVAUX, ENTREPRISE };

    explicit TF_PROJET(Data1& data, QWidget* parent = nullptr);
    ~TF_PROJET() override;

    QTabWidget* tabs() const { return tabs_; }
    DataGrid* grid(Tab tab) const { return grids_[tab]; }
    RecordCommands* commands(Tab tab) const { return commands_[tab]; }
    QLineEdit* searchBox(Tab tab) const { return search_[tab]; }

    // The context shown on the bars: the current project's name (on the
    // "CONTRAT", "BLOC" and "TRAVAUX" bars), the contract number ("BLOC",
    // "TRAVAUX") and the block ("TRAVAUX").
    QLineEdit* projectContext(Tab tab) const;
    QLineEdit* contractContext(Tab tab) const;
    QLineEdit* blockContext() const { return blockName_; }
    // The amendments of the current contract, under the contract list.
    AvenantPanel* avenants() const { return avenants_; }

    void readEntreprises();
    void readProjets();
    void readContrats();
    void readBlocs();
    void readTravaux();

private:
    DataGrid* makeGrid(const char* name);
    QWidget* makeTab(Tab tab, QList<QWidget*> context);
    QLineEdit* makeContext(const QString& name, int width);
    void declareEntreprise();
    void declareProjet();
    void declareContrat();
    void declareBloc();
    void declareTravaux();
    void updateContext();
    void onTabEntered(int index);
    // Runs the checks in order; the first that holds shows its message. A
    // database error is shown and counts as a refusal.
    bool passes(const std::vector<std::pair<std::function<bool()>, QString>>& refusals);
    QVariant current(Tab tab, const QString& field) const;

    Data1& data_;
    LiveRead* projetsLive_ = nullptr;
    QTabWidget* tabs_;
    DataGrid* grids_[5] = {};
    RecordCommands* commands_[5] = {};
    QLineEdit* search_[5] = {};
    QLineEdit* projectName_[3] = {}; // on CONTRAT, BLOC, TRAVAUX
    QLineEdit* contractNo_[2] = {};  // on BLOC, TRAVAUX
    QLineEdit* blockName_ = nullptr;
    AvenantPanel* avenants_ = nullptr;
};

// Makes the "PROJET" button and tile open the workspace.
void registerProjetScreen();

} // namespace dalu
