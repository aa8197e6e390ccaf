#pragma once
// The company identity screen TF_IDENTITE: edits the one row of IDENTITE that
// every printout carries at its head. Changing a box puts the row in edit
// mode (or creates it, when the table is still empty); "OK" is enabled only
// while there are unsaved changes and saves the row; "Annuler" and Escape
// discard them. Another workstation's save (EV_IDENTITE) is shown at once
// while nothing is being changed here.

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QVariant>

class QLabel;
class QLineEdit;
class QPushButton;
class QAction;

namespace dalu {

class Data1;
class MoneyEdit;

class TF_IDENTITE : public QDialog {
    Q_OBJECT
public:
    explicit TF_IDENTITE(Data1& data, QWidget* parent = nullptr);

    // The text box bound to `column` (every column but CAPITAL and LOGO).
    QLineEdit* box(const QString& column) const { return boxes_.value(column); }
    MoneyEdit* capitalBox() const { return capital_; }
    QLabel* logoBox() const { return logo_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QByteArray logo() const { return logoBytes_; }
    bool isModified() const { return modified_; }

    // The logo box's menu.
    void loadLogo();  // from a picture file
    void pasteLogo(); // from the clipboard
    void saveLogo();  // to a file
    void clearLogo();

    // Saves the row (inserting it when the table is empty). False, with the
    // client library's text in `error`, when the database refuses.
    bool save(QString* error);

private:
    void showStored();
    void showLogo();
    void changed();
    void onOk();
    QVariant textValue(const QString& column) const;

    Data1& data_;
    QHash<QString, QLineEdit*> boxes_;
    MoneyEdit* capital_ = nullptr;
    QLabel* logo_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QByteArray logoBytes_;
    QHash<QString, QVariant> stored_; // the row as last read
    bool modified_ = false;
    bool loading_ = false;
};

// Makes the "Identité" button open the screen.
void registerIdentiteScreen();

} // namespace dalu
