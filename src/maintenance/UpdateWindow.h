#pragma once
// The update window TF_Telecharger_Mise_a_Jour ("Télécharger Mise a Jour"):
// created once at start-up, it lives as long as the program. It shows the
// versions of the last check and the progress of a replacement, and pops up
// an alert when a newer version exists. "Mise à Jour" shows it (not
// modally); while a replacement runs it is shown modally and cannot be
// closed. A replacement that swapped the program in starts the new program
// and only then ends this one; one whose new program does not start puts the
// former program back and the post keeps running.

#include "maintenance/UpdateService.h"

#include <QDialog>
#include <QHash>
#include <functional>

class QLineEdit;
class QProgressBar;
class QLabel;
class QPushButton;

namespace dalu {

class TF_PRINCIPAL;

// The pop-up alert: caption "DALU SOFT", the message, one button; it slides
// in over 600 ms, stays 10 s and goes.
class UpdateAlert : public QWidget {
    Q_OBJECT
public:
    explicit UpdateAlert(QWidget* parent = nullptr);
    void popUp(const QString& text);
    QLabel* message() const { return text_; }
    QPushButton* button() const { return button_; }
    static QString caption() { return QStringLiteral("DALU SOFT"); }

signals:
    void buttonClicked();

private:
    QLabel* text_;
    QPushButton* button_;
    QTimer* hideTimer_;
};

class TF_Telecharger_Mise_a_Jour : public QDialog {
    Q_OBJECT
public:
    explicit TF_Telecharger_Mise_a_Jour(UpdateSetup setup, QWidget* parent = nullptr);
    ~TF_Telecharger_Mise_a_Jour() override;

    static QString caption() { return QStringLiteral("Télécharger Mise a Jour"); }
    static QString alertText(const QString& version); // "Il existe Un Mise a Jour Version : …"
    static QString restartQuestion(); // "Voulez-vous mettre à jour et redémarrer le logiciel ?"

    // The field of a check value (AppName, Application_Version, …, Apply_Version).
    QLineEdit* field(const QString& name) const { return fields_.value(name); }
    QProgressBar* ProgressBar1() const { return progress_; }
    // Why no update can be installed (a build without the vendor's key).
    QLabel* disabledNote() const { return disabled_; }
    // What the window is doing or why nothing happens ("à jour", "aucun site
    // configuré", "mises à jour désactivées : …", a check under way).
    QLabel* statusLine() const { return status_; }
    QPushButton* checkButton() const { return check_; }
    UpdateAlert* alert() const { return alert_; }
    UpdateService& service() { return service_; }
    const Update::Versions& versions() const { return versions_; }
    bool Updating() const { return updating_; }

    // How the new program is started (true once it runs) and how this one
    // ends. The program releases its single-instance lock to start it; tests
    // record both.
    void setRestart(std::function<bool(const QString& program)> restart) {
        restart_ = std::move(restart);
    }
    void setTerminate(std::function<void()> terminate) { terminate_ = std::move(terminate); }

    // Starts the periodic checker; its first check installs an update it
    // finds (the start-up's SoftwareUpdaterStart).
    void startChecking(bool installFirst = true);
    // A check now; an update found is installed, the window shown modally.
    void SoftwareUpdaterStart();
    // Fills the seven fields and colours the versions.
    void fill(const Update::Versions& v);

    // The main window's "Mise à Jour" shows this window.
    static void registerAction(TF_Telecharger_Mise_a_Jour* window);

    // A check's result: fills the fields, then installs the update it
    // found (`install`) or announces it, unless a replacement runs.
    void onChecked(const Update::Versions& v, bool install);
    // Escape: hides the window, except while a replacement runs.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void beginReplacement(const Update::Versions& v);
    void onReplacementEnded(bool swapped);
    void onAlertButton();
    void showStatus();

    UpdateService service_;
    QHash<QString, QLineEdit*> fields_;
    QProgressBar* progress_;
    QLabel* disabled_;
    QLabel* status_;
    QPushButton* check_;
    bool checkedOnce_ = false;
    bool checking_ = false;
    UpdateAlert* alert_;
    Update::Versions versions_;
    bool updating_ = false;
    std::function<bool(const QString&)> restart_;
    std::function<void()> terminate_;
};

} // namespace dalu
