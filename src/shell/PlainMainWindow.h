#pragma once
// The program's main window in its plain form: the caption and the status
// strip that tells which server, database and user are in use. The ribbon and
// the tiles will take their places in it.

#include <QMainWindow>

class QLineEdit;

namespace dalu {

class Data1;

class PlainMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit PlainMainWindow(Data1& data, QWidget* parent = nullptr);

    static QString caption(); // "DALU TP - Gestionnaire de Travaux Public"

    QLineEdit* Serveur() const { return serveur_; }
    QLineEdit* Database() const { return database_; }
    QLineEdit* Utilisateur() const { return utilisateur_; }

private:
    QLineEdit* serveur_;
    QLineEdit* database_;
    QLineEdit* utilisateur_;
};

} // namespace dalu
