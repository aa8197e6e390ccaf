#pragma once
// "Changer le mot de passe": any logged-in user changes his own password. The
// old one is checked against the stored verifier, the new one typed twice;
// only that user's row is written. A refused change keeps the dialog open
// with what was typed.

#include "ui/RecordDialog.h"

class QLineEdit;

namespace dalu {

class Data1;

class TF_Changer_Mot_De_Passe : public RecordDialog {
    Q_OBJECT
public:
    TF_Changer_Mot_De_Passe(Data1& data, const QString& user, QWidget* parent = nullptr);

    QLineEdit* oldBox() const { return old_; }
    QLineEdit* newBox() const { return new_; }
    QLineEdit* confirmBox() const { return confirm_; }
    const QString& user() const { return user_; }

    static QString mismatchMessage();
    static QString wrongOldMessage();

public slots:
    // OK closes only once the new verifier is stored.
    void done(int result) override;

private:
    bool save();
    void refuse(const QString& message, QLineEdit* focus);

    Data1& data_;
    QString user_;
    QLineEdit* old_;
    QLineEdit* new_;
    QLineEdit* confirm_;
};

} // namespace dalu
