/*
 * Builds a small fixed-size dialog from the two strings the caller passes: the application name in
 * large bold type, the version under it, and an OK button that closes the dialog as accepted. The
 * widgets are children of the dialog, so Qt deletes them with it.
 */
#include "shell/AboutBox.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace dalu {

TF_A_propos::TF_A_propos(const QString& applicationName, const QString& version, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TF_A_propos"));
    setWindowTitle(QStringLiteral("A propos"));
    auto* name = new QLabel(applicationName, this);
    QFont f = name->font();
    f.setPointSize(20);
    f.setBold(true);
    name->setFont(f);
    name->setAlignment(Qt::AlignCenter);
    auto* ver = new QLabel(QStringLiteral("Version : ") + version, this);
    ver->setObjectName(QStringLiteral("Version"));
    ver->setAlignment(Qt::AlignCenter);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 24, 30, 16);
    layout->addWidget(name);
    layout->addWidget(ver);
    layout->addSpacing(12);
    layout->addWidget(ok, 0, Qt::AlignCenter);
    // Takes the larger of hint and minimum in each direction: a hint of 400 x 140 gives 400 x 160.
    setFixedSize(sizeHint().expandedTo(QSize(320, 160)));
}

} // namespace dalu
