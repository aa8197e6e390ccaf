#pragma once
// The statement workspace TF_Situation_Projet ("LES SITUATIONS DES PROJETS"):
// a project and one of its contracts on top, then five tabs: the contract's
// statements, the current statement's lines with its previous / current /
// cumulative panels, the contract's client payments, and the journals of
// every payment and every statement. Amounts come from SituationQueries; the
// lists follow every workstation's saves through the tables' change events.

#include "data/LiveRead.h"
#include "data/TabbedReads.h"
#include "data/RowSet.h"
#include "treasury/AllocationPanel.h"

#include <QDate>
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QVariant>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace dalu {

class Data1;
class DataGrid;
class DecompteTab;
class LookupCombo;
class RecordCommands;

class TF_Situation_Projet : public QDialog {
    Q_OBJECT
public:
    explicit TF_Situation_Projet(Data1& data, QWidget* parent = nullptr);
    ~TF_Situation_Projet() override;

    enum Tab {
        TabSituation,
        TabDetail,
        TabPaiements,
        TabJournalPaiements,
        TabJournalSituation,
        TabDecompte
    };

    LookupCombo* projetBox() const { return projet_; }
    LookupCombo* contratBox() const { return contrat_; }
    QTabWidget* tabs() const { return tabs_; }
    DataGrid* situations() const { return situations_; }
    DataGrid* lignes() const { return lignes_; }
    DataGrid* paiements() const { return paiements_; }
    DataGrid* journalPaiements() const { return journalPaiements_; }
    DataGrid* journalSituations() const { return journalSituations_; }
    // The retention given back and the final account of the contract.
    DecompteTab* decompteTab() const { return decompte_; }
    RecordCommands* situationCommands() const { return situationCmd_; }
    RecordCommands* ligneCommands() const { return ligneCmd_; }
    RecordCommands* paiementCommands() const { return paiementCmd_; }
    AllocationPanel* allocationPanel() const { return allocation_; }
    QPushButton* actualiserButton() const { return actualiser_; }
    // Under the lines: how many bill more than their contract, in red.
    QLabel* statusLine() const { return status_; }
    // The lines whose cumulative quantity passes the contract's.
    int linesOverContract() const;
    // The panel value named "<prefix>MONTANT_HT" ... ("P_", "" or "C_").
    QLabel* panelValue(const QString& column) const;
    QLabel* panelCaption(const QString& column) const;

    QVariant currentProjet() const;
    QVariant currentContrat() const;
    QVariant currentSituation() const; // N_SITUATION of the statement grid's current row

    // Choosing a project or a contract (as the combos do).
    void chooseProjet(const QVariant& numProjet);
    void chooseContrat(const QVariant& numContrat);

    // Lists, each re-read from the database.
    void readProjets();
    void showProjets(RowSet read);
    void readContrats();
    void readSituations();
    void readLignes();
    void readPaiements();
    void readJournalPaiements();
    void readJournalSituations();
    // Reads the journals whose tab is shown now; the others are read when
    // their tab is entered.
    // A change seen on the shown tab is read beside the screen (the journals
    // run over the whole site); entering the tab reads it on the spot.
    void refreshJournals(bool paiements = true, bool situations = true, bool now = false);
    // The journals' background reads (for the tests and benchmarks).
    LiveRead* journalSituationsReader() const { return journalSituationsLive_; }
    LiveRead* projetsReader() const { return projetsLive_; }
    LiveRead* journalPaiementsReader() const { return journalPaiementsLive_; }

    // "Émettre la situation" / "Annuler l'émission" of the current statement
    // (each under its own task right); false when refused (said in a message).
    bool emettre();
    bool annulerEmission();
    QPushButton* emettreButton() const { return emettre_; }
    QPushButton* annulerEmissionButton() const { return annulerEmission_; }
    // The current statement is issued (its figures are its record's).
    bool currentIssued() const;

    // "Actualiser": the missing lines of the current statement.
    void actualiser();
    // Stores a quantity typed in the lines' "Qte" of "ACTUELLE" at once.
    bool setLineQuantity(int sourceRow, const QVariant& qte);

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Reads the lists again after an issue or its cancellation; says `why`
    // when it was refused (false).
    bool shownAfterIssue(const QString& why);
    void buildSituationTab(QWidget* page);
    void buildDetailTab(QWidget* page);
    void buildPaiementTab(QWidget* page);
    void buildJournalPaiementTab(QWidget* page);
    void buildJournalSituationTab(QWidget* page);
    void setupCommands();
    void listen();
    void projetChanged();
    void contratChanged();
    void situationChanged();
    void updateRateCaptions();
    void updatePanels();
    void updateOverContract();
    bool overContract(int sourceRow) const;
    bool lineBeingEdited() const;
    // Runs `read`; a database failure is shown and the list keeps its rows.
    bool guarded(const std::function<void()>& read);

    Data1& data_;
    LookupCombo* projet_;
    LookupCombo* contrat_;
    QTabWidget* tabs_;
    DataGrid* situations_;
    DataGrid* lignes_;
    DataGrid* paiements_;
    DataGrid* journalPaiements_;
    DataGrid* journalSituations_;
    DecompteTab* decompte_ = nullptr;
    RecordCommands* situationCmd_ = nullptr;
    RecordCommands* ligneCmd_ = nullptr;
    QPointer<AllocationPanel> allocation_; // of the payment editor open
    RecordCommands* paiementCmd_ = nullptr;
    QLineEdit* numero_ = nullptr;
    QPushButton* actualiser_ = nullptr;
    QPushButton* emettre_ = nullptr;
    QPushButton* annulerEmission_ = nullptr;
    void updateIssueButtons();
    QLabel* status_ = nullptr;
    QHash<QString, QLabel*> panelValues_;
    QHash<QString, QLabel*> panelCaptions_;
    int nextPaiement_ = 1;
    QDate nextDu_;
    int nextSituation_ = 1;
    bool shown_ = false;
    bool linesPending_ = false;
    // The parts of the screen that follow the database, read in this order;
    // events gathered into one pass (see listen()).
    enum Part : int {
        PartProjets,
        PartContrats,
        PartLignes,
        PartSituations,
        PartPaiements,
        PartJournalPaiements,
        PartJournalSituations,
    };
    TabbedReads* reads_ = nullptr;
    LiveRead* projetsLive_ = nullptr;
    LiveRead* journalPaiementsLive_ = nullptr;
    LiveRead* journalSituationsLive_ = nullptr;
};

// Makes the "Situation Projet" button and the "SITUATION DE PROJET" tile open
// the workspace.
void registerSituationScreen();

} // namespace dalu
