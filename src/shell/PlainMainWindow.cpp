/*
 * Builds a window with an empty central widget and a status strip of three read-only boxes. The
 * boxes start empty and are filled by Data1's signals: connected sets server and database
 * together, currentUserChanged sets the user. Data1 is not kept, so the window must exist before
 * those signals are sent for their values to appear.
 */
#include "shell/PlainMainWindow.h"

#include "data/Data1.h"

#include <QLineEdit>
#include <QStatusBar>

namespace dalu {

namespace {
QLineEdit* statusBox(const QString& name, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}
} // namespace

QString PlainMainWindow::caption() {
    return QStringLiteral("DALU TP - Gestionnaire de Travaux Public");
}

PlainMainWindow::PlainMainWindow(Data1& data, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("F_PRINCIPAL"));
    setWindowTitle(caption());
    setCentralWidget(new QWidget(this));

    QStatusBar* strip = statusBar();
    serveur_ = statusBox(QStringLiteral("Serveur"), strip);
    database_ = statusBox(QStringLiteral("Database"), strip);
    utilisateur_ = statusBox(QStringLiteral("Utilisateur"), strip);
    serveur_->setMinimumWidth(160);
    database_->setMinimumWidth(320);
    utilisateur_->setMinimumWidth(160);
    // The stretch shares the width 1:3:1, about 200, 600 and 200 of 1000 pixels, as far as the
    // minimum widths permit.
    strip->addWidget(serveur_, 1);
    strip->addWidget(database_, 3);
    strip->addWidget(utilisateur_, 1);

    connect(&data, &Data1::connected, this, [this](const QString& server, const QString& database) {
        serveur_->setText(server);
        database_->setText(database);
    });
    connect(&data, &Data1::currentUserChanged, utilisateur_, &QLineEdit::setText);
}

} // namespace dalu
