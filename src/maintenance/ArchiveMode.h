#pragma once
// Backups from the main window, and the archive mode: an archive opened as a
// private copy on this workstation, which every screen then works on while a
// yellow bar says so, until "Fermer L'Archive" returns to the working
// database. The working database is never touched by any of it; the hidden
// replacement of the working database by an archive goes through a new file
// and keeps the former one.

#include "data/ConnectionSettings.h"

#include <QObject>
#include <QString>

namespace dalu {

class Data1;
class TF_PRINCIPAL;

class ArchiveMode : public QObject {
    Q_OBJECT
public:
    // The archive mode of `window`, made once and owned by it.
    static ArchiveMode& attach(TF_PRINCIPAL& window, Data1& data);
    static ArchiveMode* of(QObject* window);
    // The ribbon buttons "Sauvegarder", "Restaurer" and "Restaurer Base
    // Principal" run the routines below.
    static void registerActions();

    // The archive folder as this post reaches it: the program folder's
    // "ARCHIVE" on the server post, the server's share on a client post.
    QString archiveFolder() const;
    // The same folder as the archive bar names it ("//server/DALU_TP/ARCHIVE/").
    QString networkFolder() const;

    void Sauvgarger_Base_FB();
    void Restore_base_FB_Archive();
    void B_Fermer_ArchiveClick();
    void Restore_base_FB();

    bool isOpen() const { return !copy_.isEmpty(); }
    // The private copy in use (empty outside the archive mode).
    const QString& copyFile() const { return copy_; }

    // Unattended backups leave their failures in the archive folder; the next
    // user who may back up is shown them once, at his login.
    static QString noticeFile(const QString& archiveFolder);

private:
    ArchiveMode(TF_PRINCIPAL& window, Data1& data);
    void setButtons(bool enabled);
    void showPendingNotice();
    void leaveCopy();

    TF_PRINCIPAL& window_;
    Data1& data_;
    QString copy_;
    // Who restored the copy (its owner on the server): who drops it.
    ConnectionSettings copyOwner_;
    QString userBefore_;
};

} // namespace dalu
