#pragma once
// The login dialog F_User: pick a user, type the password, log in.

#include <QDialog>

class QComboBox;
class QLineEdit;
class QToolButton;
class QPushButton;

namespace dalu {

class Data1;

class TF_User : public QDialog {
    Q_OBJECT
public:
    TF_User(Data1& data, const QString& applicationName, const QString& version,
            QWidget* parent = nullptr);

    QComboBox* CH() const { return ch_; }
    QLineEdit* PASS() const { return pass_; }
    // The password just accepted when an administrator gave it (it must be
    // replaced now); empty otherwise.
    QString temporaryPassword() const { return temporaryPassword_; }
    QToolButton* Login() const { return login_; }
    QPushButton* Anuller() const { return anuller_; }

    // The check of Enter and of the Login picture: connects as the chosen
    // user with the typed password and accepts the dialog; a refusal is said
    // (in French) and empties the box.
    void tryLogin();

    // The names that logged in on this post, the latest first.
    static QStringList rememberedNames();
    static void remember(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString temporaryPassword_;
    Data1& data_;
    QComboBox* ch_;
    QLineEdit* pass_;
    QToolButton* login_;
    QPushButton* anuller_;
};

} // namespace dalu
