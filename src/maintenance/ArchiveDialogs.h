#pragma once
// The two dialogs of the backups: the name of a new archive
// (F_Sauvgarder_Archive) and the list of the archives to open
// (F_Liste_Archive). In both, Escape closes as "Annuler" and Enter moves to
// the next control.

#include "maintenance/Backup.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace dalu {

class DataGrid;

class TF_Sauvgarder_Archive : public QDialog {
    Q_OBJECT
public:
    // `folder` is where the archive will go: a name already taken there in
    // this minute is refused before anything starts.
    explicit TF_Sauvgarder_Archive(const QString& folder, QWidget* parent = nullptr);

    QLineEdit* A1() const { return a1_; }
    QPushButton* OK() const { return ok_; }
    // The label typed, without surrounding blanks.
    QString label() const;

    // OK only with a label that can name a file; otherwise one message and
    // the dialog stays open with what was typed.
    void done(int result) override;

private:
    QString folder_;
    QLineEdit* a1_;
    QPushButton* ok_;
};

class TF_Liste_Archive : public QDialog {
    Q_OBJECT
public:
    // The archives of `folder`, newest first.
    explicit TF_Liste_Archive(const QString& folder, QWidget* parent = nullptr);

    DataGrid* grid() const { return grid_; }
    QPushButton* Ouvrir() const { return open_; }
    const QString& folder() const { return folder_; }
    // The chosen archive's file name without ".zip"; empty when none.
    QString chosenName() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString folder_;
    DataGrid* grid_;
    QPushButton* open_;
};

} // namespace dalu
