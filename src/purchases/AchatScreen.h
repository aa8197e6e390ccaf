#pragma once
// The purchases screen TF_Achat ("ACHAT"), four tabs:
//
//   0 "OPERATIONS"          purchase documents and separate payments of a period
//   1 "FOURNISSEURS"        suppliers with their sums, and the current one's
//                           opening balances per project
//   2 "SITUATIONS"          the running statement of one supplier over a period
//   3 "FOURNISSEUR PROJET"  what is owed to each supplier on each project
//
// The operations and the statement open on the current month. A purchase is
// edited in its document (TF_Forme_Achat), which saves as the user goes; a
// separate payment in its own editor. Every workstation's saves arrive
// through the change events; a burst of them (a line and the totals of its
// purchase) re-reads each list once, a hidden tab's list when it is shown.

#include "data/BackgroundReads.h"
#include "data/Period.h"
#include "reports/Report.h"

#include <QDialog>
#include <QVariant>
#include <array>
#include <functional>

class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace dalu {

class Data1;
class DataGrid;
class LiveRead;
class TabbedReads;
class LookupCombo;
class PeriodBox;
class Record;
class RecordCommands;

class TF_Achat : public QDialog {
    Q_OBJECT
public:
    enum Tab { Operations, Fournisseurs, Situations, FournisseurProjet, TabCount };
    // The lists; the opening balances live on the suppliers' tab.
    enum List { Achats, Suppliers, Soldes, Statement, PerProject, ListCount };

    explicit TF_Achat(Data1& data, QWidget* parent = nullptr);
    ~TF_Achat() override;

    QTabWidget* tabs() const { return tabs_; }
    DataGrid* grid(List l) const { return grids_[l]; }
    PeriodBox* operationsPeriod() const { return opPeriod_; }
    PeriodBox* statementPeriod() const { return stPeriod_; }
    QLineEdit* searchBox(List l) const { return search_[l]; }
    QPushButton* exportButton(List l) const { return export_[l]; } // not Soldes
    QPushButton* versementButton() const { return versement_; }
    LookupCombo* supplierChooser() const { return chooser_; }
    RecordCommands* achatCommands() const { return achatCmd_; }
    RecordCommands* fournisseurCommands() const { return fournisseurCmd_; }
    RecordCommands* soldeCommands() const { return soldeCmd_; }

    // The OPERATIONS tab's commands: a new purchase in its document, the
    // current row in its document or payment editor, a new separate payment.
    bool addAchat();
    bool modifyAchat();
    bool addVersement();

    // The supplier whose statement and opening balances are shown.
    QString currentSupplier() const;
    void chooseSupplier(const QString& name);
    // A statement row's document or payment (nothing for the opening row).
    bool openStatementRow(int sourceRow);

    void read(List l);
    // Marks a list as changed: read at once when its tab is shown, else on entry.
    void refresh(List l, bool now = false);
    bool isStale(List l) const;
    bool exportGrid(List l);
public:
    // The printouts of the tabs ("Ipmrimé Situattion", "... Det"): the rows
    // the grid shows, in its order. False when nothing was shown.
    bool printList(List l);
    bool printStatement(bool detailed);
    // The report the button would show (for the tests), over `source`.
    report::Report listReport(List l, const report::DataSource& source);
    report::Report statementReport(bool detailed, const report::DataSource& source);
protected:
    QPushButton* makePrint(List l, QWidget* page, bool detailed = false);

private:
    // A cancelled new document the cut connection kept from being removed:
    // said, and removed at reconnection.
    void keepUntilReconnected(const Record& header, const DataGrid& lines);
    void settleSuppliers(const QStringList& suppliers);
    void buildOperations(QWidget* page);
    void buildFournisseurs(QWidget* page);
    void buildSituations(QWidget* page);
    void buildPerProject(QWidget* page);
    void declareGrids();
    void setupCommands();
    void listen();
    void changed(std::initializer_list<List> lists);
    // After this screen's own change: the lists at once (the events of the
    // change find nothing new).
    void readNow(std::initializer_list<List> lists);
    void tabEntered(int index);
    void supplierChanged();
    void fillChooser();
    QPushButton* makeExport(List l, QWidget* page);
    Tab tabOf(List l) const;

    Data1& data_;
    QTabWidget* tabs_;
    std::array<DataGrid*, ListCount> grids_{};
    std::array<QLineEdit*, ListCount> search_{};
    std::array<QPushButton*, ListCount> export_{};
    // Events, tabs entered and this screen's saves: which list reads when.
    TabbedReads* reads_ = nullptr;
    // Each list read beside the screen after another workstation's save.
    std::array<LiveRead*, ListCount> live_{};
    std::array<QVariant, ListCount> readFor_{}; // the supplier of the last read asked for
    BackgroundReads::Read reader(List l);
    void shown(List l, RowSet rows);
    PeriodBox* opPeriod_ = nullptr;
    PeriodBox* stPeriod_ = nullptr;
    QPushButton* versement_ = nullptr;
    QToolButton* addAchat_ = nullptr;
    QToolButton* modifyAchat_ = nullptr;
    LookupCombo* chooser_ = nullptr;
    RecordCommands* achatCmd_ = nullptr;
    RecordCommands* fournisseurCmd_ = nullptr;
    RecordCommands* soldeCmd_ = nullptr;
    QVariant soldesOf_, statementOf_;
    bool choosing_ = false;
};

// Makes the "Achat (F6)" button and the "ACHAT" tile open the screen.
void registerAchatScreen();

} // namespace dalu
