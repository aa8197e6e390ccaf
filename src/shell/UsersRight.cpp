/*
 * Keeps one answer, allowed_, to whether the user who opened a screen still holds its task, and
 * passes it on to the screen's controls. The constructor and check() reload the stored rights
 * through heldBy(), while the signals of Data1 lead to follow(), which judges by the rights
 * already loaded.
 */
#include "shell/UsersRight.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "ui/Messages.h"

#include <QWidget>

namespace dalu {

QString UsersRight::task() {
    return QStringLiteral("B_Utilisateur");
}
QString UsersRight::refusal() {
    return QStringLiteral("Vous n'êtes pas autorisé");
}

bool UsersRight::heldBy(Data1& data, const QString& user) {
    return heldBy(data, user, task());
}

bool UsersRight::heldBy(Data1& data, const QString& user, const QString& task) {
    // taskAllowed() takes no user name, so any user but the current one is refused before the
    // reload.
    if (user.isEmpty() || data.currentUserName() != user) return false;
    try {
        data.reloadUTILISATEUR_TACHE();
    } catch (const DbError& e) {
        reportError(e.text());
        return false;
    }
    return data.taskAllowed(task);
}

UsersRight::UsersRight(Data1& data, QObject* parent) : UsersRight(data, task(), parent) {}

UsersRight::UsersRight(Data1& data, const QString& task, QObject* parent)
    : QObject(parent), data_(data), task_(task), user_(data.currentUserName()) {
    allowed_ = heldBy(data_, user_, task_);
    // Data1 re-reads the current user's rights on EV_UTILISATEUR_TACHE.
    connect(&data_, &Data1::rightsChanged, this, &UsersRight::follow);
    connect(&data_, &Data1::currentUserChanged, this, &UsersRight::follow);
}

void UsersRight::addControl(QWidget* w) {
    controls_ << w;
    w->setEnabled(allowed_);
}

bool UsersRight::check() {
    if (allowed_) allowed_ = heldBy(data_, user_, task_);
    follow();
    if (!allowed_) Messages::warn(refusal());
    return allowed_;
}

void UsersRight::follow() {
    // A right once lost is not taken back while the screen is open.
    if (allowed_) allowed_ = data_.currentUserName() == user_ && data_.taskAllowed(task_);
    for (const QPointer<QWidget>& w : controls_)
        if (w) w->setEnabled(allowed_);
    if (!allowed_ && drop_) {
        // drop_ is emptied before the call, so a follow() reached from inside drop() cannot run it
        // a second time.
        auto drop = std::move(drop_);
        drop_ = nullptr;
        drop();
    }
}

} // namespace dalu
