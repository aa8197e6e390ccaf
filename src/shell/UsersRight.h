#pragma once
// Administering users, their rights and the task list is itself a task,
// "B_Utilisateur"; "admin" always holds it. The screens that administer keep
// a UsersRight: it is checked afresh before every change (another
// workstation may withdraw it while a screen is open), and once lost the
// screen's controls are disabled and its rows dropped. A screen guarded by
// another task (the journal's) keeps one for that task the same way.

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace dalu {

class Data1;

class UsersRight : public QObject {
    Q_OBJECT
public:
    static QString task();    // "B_Utilisateur"
    static QString refusal(); // "Vous n'êtes pas autorisé"
    // True when `user` is the current user and holds the task as stored now.
    static bool heldBy(Data1& data, const QString& user);
    // The same for `task`.
    static bool heldBy(Data1& data, const QString& user, const QString& task);

    // For the current user, as the screen opens.
    UsersRight(Data1& data, QObject* parent);
    UsersRight(Data1& data, const QString& task, QObject* parent);

    bool allowed() const { return allowed_; }
    // Enabled only while the right holds.
    void addControl(QWidget* w);
    // Run once when the right is lost (the screen empties its grids).
    void onLost(std::function<void()> drop) { drop_ = std::move(drop); }
    // Checks the right afresh; a refusal says "Vous n'êtes pas autorisé".
    bool check();

private:
    void follow();

    Data1& data_;
    QString task_;
    QString user_;
    bool allowed_ = false;
    QList<QPointer<QWidget>> controls_;
    std::function<void()> drop_;
};

} // namespace dalu
