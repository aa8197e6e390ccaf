#pragma once
// The worker work screen TF_TRAVAUX_OUVRIER ("TRAVAUX OUVRIER"), six tabs:
//
//   0 "A LA TACHE"            measured work of a period
//   1 "JOURNALIER"            day work of a period
//   2 "VERSEMENTS"            payments of a period
//   3 "ETAT DE CRÉANCES"      balance of every worker on every project
//   4 "SITUATION DE PROJETS"  running statement of one worker on one project
//   5 "CREANCE DATE"          work and payments per worker and project in a period
//
// The log tabs and "CREANCE DATE" open on the current month; the payments
// and the statement on every date (their boxes empty), until the user
// chooses a period. Each list is read when its tab is shown: at first
// showing, when a save (this workstation's or another's) arrives while it
// is shown, or on entering it after such a save. The statement follows the current balance row,
// chosen in the balance grid (a double-click opens the statement) or in the statement's chooser.
// Every tab prints what its grid shows; the balance tabs and the statement also export it.

#include "data/BackgroundReads.h"
#include "data/Period.h"

#include <QDialog>
#include <QVariant>
#include <array>
#include <functional>

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace dalu {

class Data1;
class DataGrid;
class LiveRead;
class TabbedReads;
class LookupCombo;
class PeriodBox;
class RecordCommands;

class TF_TRAVAUX_OUVRIER : public QDialog {
    Q_OBJECT
public:
    enum Tab { Mitrage, Journee, Versements, Creances, Situation, CreanceDate, TabCount };

    explicit TF_TRAVAUX_OUVRIER(Data1& data, QWidget* parent = nullptr);
    ~TF_TRAVAUX_OUVRIER() override;

    QTabWidget* tabs() const { return tabs_; }
    DataGrid* grid(Tab t) const { return grids_[t]; }
    PeriodBox* period(Tab t) const { return periods_[t]; } // none on Creances
    QLineEdit* searchBox(Tab t) const { return search_[t]; }
    QPushButton* printButton(Tab t) const { return print_[t]; }
    QPushButton* exportButton(Tab t) const {
        return export_[t];
    }                                      // Creances, Situation, CreanceDate
    RecordCommands* commands(Tab t) const; // Mitrage, Journee, Versements
    LookupCombo* pairChooser() const { return pairChooser_; }

    // Re-reads a list now, whatever tab is shown (the screen does it itself).
    void read(Tab t);
    // Marks a list as changed: read now when its tab is shown, else on entry.
    void refresh(Tab t);
    bool isStale(Tab t) const;

    // The pair whose statement is shown (worker, project number); null when none.
    QVariant statementWorker() const { return pairWorker_; }
    QVariant statementProject() const { return pairProject_; }
    // Makes (worker, project) the current balance row and shows its statement.
    void chooseStatement(const QVariant& worker, const QVariant& numProjet);

    // The print and export buttons.
    bool print(Tab t);
    bool exportGrid(Tab t);

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Layout of the tabs (TravauxOuvrierTabs.cpp).
    void buildLogTab(Tab t, QWidget* page);
    void buildVersementTab(QWidget* page);
    void buildCreanceTab(QWidget* page);
    void buildSituationTab(QWidget* page);
    void buildCreanceDateTab(QWidget* page);
    void declareGrids();
    QPushButton* makePrintButton(Tab t, QWidget* page);
    QPushButton* makeExportButton(Tab t, QWidget* page);
    PeriodBox* makePeriod(Tab t, QWidget* page, const QString& auCaption);

    void setupCommands();
    void listen();
    void tabEntered(int index);
    void balanceRowChanged();
    void fillPairChooser();
    bool guarded(const std::function<void()>& read);
    // The tab's read with its parameters of the moment (period, pair).
    BackgroundReads::Read reader(Tab t) const;
    void shown(Tab t, RowSet rows);
    QString subtitle(Tab t) const;

    Data1& data_;
    QTabWidget* tabs_;
    std::array<DataGrid*, TabCount> grids_{};
    std::array<PeriodBox*, TabCount> periods_{};
    std::array<QLineEdit*, TabCount> search_{};
    std::array<QPushButton*, TabCount> print_{};
    std::array<QPushButton*, TabCount> export_{};
    TabbedReads* reads_ = nullptr; // events and tabs entered: which list reads when
    std::array<LiveRead*, TabCount> live_{};
    RecordCommands* mitrageCmd_ = nullptr;
    RecordCommands* journeeCmd_ = nullptr;
    RecordCommands* versementCmd_ = nullptr;
    LookupCombo* pairChooser_ = nullptr;
    QVariant pairWorker_, pairProject_;
    bool shown_ = false;
    bool choosing_ = false;
};

// Makes the "Traveau Ouvriers" button and the "TRAVEAU D'OUVRIER" tile open
// the screen.
void registerTravauxOuvrierScreen();

} // namespace dalu
