#pragma once
// The worker register TF_OUVRIER ("OUVRIERS"): the workers on the left, and
// beside them the current worker's documents (files of his folder under the
// program folder, grouped by day, no header) and his opening balances per
// project. Workers and opening balances follow every workstation's saves
// through EV_OUVRIER and EV_OUVRIER_SOLDE_INITIAL; the documents are read
// from the local folder whenever the current worker changes or is re-read.

#include <QDialog>
#include <QString>
#include <QVariant>

class QLineEdit;
class QToolButton;

namespace dalu {

class Data1;
class DataGrid;
class RecordCommands;

class TF_OUVRIER : public QDialog {
    Q_OBJECT
public:
    explicit TF_OUVRIER(Data1& data, QWidget* parent = nullptr);
    ~TF_OUVRIER() override;

    DataGrid* workers() const { return workers_; }
    DataGrid* documents() const { return documents_; }
    DataGrid* soldes() const { return soldes_; }
    RecordCommands* workerCommands() const { return workerCmd_; }
    RecordCommands* soldeCommands() const { return soldeCmd_; }
    QLineEdit* searchBox() const { return search_; }
    QToolButton* addDocumentButton() const { return addDoc_; }
    QToolButton* removeDocumentButton() const { return removeDoc_; }

    // The name of the current worker; empty when none is shown.
    QString currentWorker() const;
    // The program folder the documents live under (DOC_OUVRIER inside it).
    QString programFolder() const;
    // The current worker's documents folder; empty when his name cannot be one.
    QString documentsFolder(QString* why = nullptr) const;
    // The workers' documents folder: the server post's, through its share on
    // a client post.
    QString documentsRoot() const;

    void readWorkers();
    void readSoldes();
    void readDocuments();
    void importLocalDocuments();

    // The documents panel's buttons and double-click.
    bool addDocument();
    bool removeDocument();
    bool openDocument();

private:
    void setupWorkers();
    void setupSoldes();
    void setupDocuments();
    void workerChanged();

    Data1& data_;
    DataGrid* workers_;
    DataGrid* documents_;
    DataGrid* soldes_;
    RecordCommands* workerCmd_ = nullptr;
    RecordCommands* soldeCmd_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* addDoc_ = nullptr;
    QToolButton* removeDoc_ = nullptr;
    QVariant soldesOf_; // the worker whose balances are shown
    bool soldesRead_ = false;
    bool importTried_ = false; // the earlier local documents, once per screen
};

// Makes the "Ouvriers" button and the "OUVRIERS" tile open the register.
void registerOuvrierScreen();

} // namespace dalu
