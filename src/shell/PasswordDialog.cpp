#include "shell/PasswordDialog.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/RowSet.h"
#include "shell/PasswordVerifier.h"
#include "ui/Messages.h"

#include <QLineEdit>
#include <QSqlQuery>

namespace dalu {

namespace {
QLineEdit* passwordBox(const QString& name) {
    auto* box = new QLineEdit;
    box->setObjectName(name);
    box->setEchoMode(QLineEdit::Password);
    box->setAlignment(Qt::AlignCenter);
    return box;
}
} // namespace

QString TF_Changer_Mot_De_Passe::mismatchMessage() {
    return QStringLiteral("La confirmation ne correspond pas au nouveau mot de passe.");
}

QString TF_Changer_Mot_De_Passe::wrongOldMessage() {
    return QStringLiteral("L'ancien mot de passe est incorrect.");
}

TF_Changer_Mot_De_Passe::TF_Changer_Mot_De_Passe(Data1& data, const QString& user, QWidget* parent)
    : RecordDialog(parent), data_(data), user_(user) {
    setObjectName(QStringLiteral("TF_Changer_Mot_De_Passe"));
    setWindowTitle(QStringLiteral("Changer le mot de passe"));
    old_ = passwordBox(QStringLiteral("Ancien"));
    new_ = passwordBox(QStringLiteral("Nouveau"));
    confirm_ = passwordBox(QStringLiteral("Confirmer"));
    addFieldRow(QStringLiteral("Ancien mot de passe"), old_);
    addFieldRow(QStringLiteral("Nouveau mot de passe"), new_);
    addFieldRow(QStringLiteral("Confirmer"), confirm_);
    // Cheap checks first; the old password is checked against the database.
    addRule(
        new_, [this] { return !new_->text().isEmpty(); },
        QStringLiteral("Saisissez le nouveau mot de passe."));
    addRule(
        confirm_, [this] { return confirm_->text() == new_->text(); }, mismatchMessage(), true);
    setFixedWidth(420);
}

void TF_Changer_Mot_De_Passe::refuse(const QString& message, QLineEdit* focus) {
    Messages::warn(message);
    if (focus) {
        focus->setFocus(Qt::OtherFocusReason);
        focus->selectAll();
    }
}

bool TF_Changer_Mot_De_Passe::save() {
    if (user_.isEmpty()) {
        refuse(QStringLiteral("Aucun utilisateur connecté."), nullptr);
        return false;
    }
    try {
        QSqlDatabase db = data_.C1();
        const RowSet row = RowSet::fetch(
            db, QStringLiteral("SELECT PASS FROM UTILISATEUR WHERE UTILISATEUR = ?"), {user_});
        if (row.isEmpty()) {
            refuse(QStringLiteral("L'utilisateur %1 n'existe plus.").arg(user_), nullptr);
            return false;
        }
        const QString stored = row.value(0, 0).toString(); // a null PASS reads as empty
        if (!PasswordVerifier::matches(stored, old_->text())) {
            refuse(wrongOldMessage(), old_);
            return false;
        }
        // Only this user's row, and only if no other workstation changed it
        // since it was checked.
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE UTILISATEUR SET PASS = ? "
                                 "WHERE UTILISATEUR = ? AND COALESCE(PASS, '') = ?"));
        q.addBindValue(PasswordVerifier::make(new_->text()));
        q.addBindValue(user_);
        q.addBindValue(stored);
        if (!q.exec()) throw DbError(q.lastError());
        if (q.numRowsAffected() != 1) {
            refuse(QStringLiteral("Le mot de passe a été modifié ou l'utilisateur supprimé par "
                                  "un autre poste. Le mot de passe n'est pas changé."),
                   old_);
            return false;
        }
    } catch (const DbError& e) {
        refuse(e.text(), nullptr);
        return false;
    }
    return true;
}

void TF_Changer_Mot_De_Passe::done(int result) {
    if (result == QDialog::Accepted) {
        if (!validate() || !save()) return;
        Messages::info(QStringLiteral("Le mot de passe est changé."));
    }
    // Not RecordDialog::done: the rules ran above, and the old password no
    // longer matches the stored verifier.
    QDialog::done(result);
}

} // namespace dalu
