/*
 * Lets a user replace his own password through three masked boxes. The constructor builds the
 * boxes and registers the rules; accepting the dialog runs the rules, then save(), which asks
 * Data1 to check the old password and to store the new one. A failure at either step leaves the
 * dialog open, while any other result closes it without touching the database.
 */
#include "shell/PasswordDialog.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/RowSet.h"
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
    // No rule covers this box: an empty old password is left for save() to put to Data1.
    addFieldRow(QStringLiteral("Ancien mot de passe"), old_);
    addFieldRow(QStringLiteral("Nouveau mot de passe"), new_);
    addFieldRow(QStringLiteral("Confirmer"), confirm_);
    // Cheap checks first; the old password is checked against the database.
    addRule(
        new_, [this] { return !new_->text().isEmpty(); },
        QStringLiteral("Saisissez le nouveau mot de passe."));
    addRule(
        confirm_, [this] { return confirm_->text() == new_->text(); }, mismatchMessage(), true);
    setMinimumWidth(420);
}

// A null focus shows the message alone. Otherwise the box's text is selected, so typing replaces
// it.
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
    // The server checks the old password and keeps the new one: no copy of
    // either is kept anywhere else.
    if (new_->text() == old_->text()) {
        refuse(QStringLiteral("Le nouveau mot de passe doit être différent de l'ancien."), new_);
        return false;
    }
    QString why;
    // Asked before the change so that a failure here sends the user back to the old box; a failure
    // of the change itself shows Data1's own reason at the new box.
    if (!data_.checkPassword(user_, old_->text(), &why)) {
        refuse(wrongOldMessage(), old_);
        return false;
    }
    if (!data_.changePassword(user_, old_->text(), new_->text(), &why)) {
        refuse(why, new_);
        return false;
    }
    return true;
}

void TF_Changer_Mot_De_Passe::done(int result) {
    if (result == QDialog::Accepted) {
        // Returning before QDialog::done keeps the dialog open. validate() comes first, so save()
        // works on a non-empty, confirmed new password.
        if (!validate() || !save()) return;
        Messages::info(QStringLiteral("Le mot de passe est changé."));
    }
    // Not RecordDialog::done: the rules ran above, and the old password no
    // longer matches the stored verifier.
    QDialog::done(result);
}

} // namespace dalu
