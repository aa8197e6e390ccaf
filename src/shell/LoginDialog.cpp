#include "shell/LoginDialog.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "data/RowSet.h"
#include "shell/PasswordVerifier.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace dalu {

namespace {
QIcon loginIcon() {
    QPixmap pm(56, 56);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 110, 200));
    p.setPen(Qt::NoPen);
    p.drawEllipse(2, 2, 52, 52);
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(16, 28, 38, 28);
    p.drawLine(30, 19, 39, 28);
    p.drawLine(30, 37, 39, 28);
    return QIcon(pm);
}
} // namespace

TF_User::TF_User(Data1& data, const QString& applicationName, const QString& version,
                 QWidget* parent)
    : QDialog(parent), data_(data) {
    setObjectName(QStringLiteral("F_User"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(380, 300);
    setStyleSheet(QStringLiteral("#F_User { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                 "stop:0 #1c3661, stop:1 #48709f); border: 1px solid #0e2140; }"
                                 "#F_User QLabel { color: white; }"));

    auto* name = new QLabel(applicationName, this);
    QFont big(QStringLiteral("Segoe UI"), 22);
    big.setBold(true);
    name->setFont(big);
    name->setAlignment(Qt::AlignCenter);
    auto* ver = new QLabel(QStringLiteral("Version: ") + version, this);
    ver->setAlignment(Qt::AlignCenter);

    ch_ = new QComboBox(this);
    ch_->setObjectName(QStringLiteral("CH"));
    ch_->setMinimumHeight(30);
    const RowSet& users = data.UTILISATEUR(); // already ordered by name
    for (int r = 0; r < users.rowCount(); ++r)
        ch_->addItem(users.value(r, QStringLiteral("UTILISATEUR")).toString());
    const int current = ch_->findText(data.currentUserName(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    ch_->setCurrentIndex(current);

    pass_ = new QLineEdit(this);
    pass_->setObjectName(QStringLiteral("PASS"));
    pass_->setEchoMode(QLineEdit::Password);
    pass_->setMinimumHeight(30);
    pass_->setStyleSheet(QStringLiteral("lineedit-password-character: 9679;"));

    login_ = new QToolButton(this);
    login_->setObjectName(QStringLiteral("Login"));
    login_->setIcon(loginIcon());
    login_->setIconSize(QSize(48, 48));
    login_->setAutoRaise(true);
    login_->setCursor(Qt::PointingHandCursor);
    login_->setFocusPolicy(Qt::NoFocus);

    anuller_ = new QPushButton(QStringLiteral("Fermer"), this);
    anuller_->setObjectName(QStringLiteral("Anuller"));
    anuller_->setStyleSheet(QStringLiteral("color: blue;"));
    anuller_->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 20, 30, 16);
    layout->addWidget(name);
    layout->addWidget(ver);
    layout->addSpacing(10);
    layout->addWidget(ch_);
    auto* row = new QHBoxLayout;
    row->addWidget(pass_, 1);
    row->addWidget(login_);
    layout->addLayout(row);
    layout->addStretch(1);
    layout->addWidget(anuller_, 0, Qt::AlignRight);

    // The list's choice is the current user of the whole program at once.
    connect(ch_, &QComboBox::currentTextChanged, this, [this](const QString& user) {
        if (!user.isEmpty()) data_.setCurrentUser(user);
    });
    connect(login_, &QToolButton::clicked, this, &TF_User::tryLogin);
    connect(anuller_, &QPushButton::clicked, this, &QDialog::reject);
    ch_->installEventFilter(this);
    pass_->installEventFilter(this);
}

void TF_User::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ch_->setFocus();
}

bool TF_User::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == ch_ || watched == pass_) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            tryLogin();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TF_User::tryLogin() {
    const QString user = ch_->currentText();
    const RowSet& users = data_.UTILISATEUR();
    const int r = user.isEmpty() ? -1 : users.findRow({QStringLiteral("UTILISATEUR")}, {user});
    const QString stored = r < 0 ? QString() : users.value(r, QStringLiteral("PASS")).toString();
    const QString typed = pass_->text();
    if (r < 0 || !PasswordVerifier::matches(stored, typed)) {
        pass_->clear();
        pass_->setFocus();
        return;
    }
    if (PasswordVerifier::needsUpgrade(stored)) {
        // An older clear-text password: keep only a verifier from now on.
        try {
            dalu::exec(data_.C1(),
                 QStringLiteral("UPDATE UTILISATEUR SET PASS = ? WHERE UTILISATEUR = ? AND PASS = ?"),
                 {PasswordVerifier::make(typed), user, stored});
        } catch (const DbError& e) {
            reportError(e.text());
        }
    }
    accept();
}

} // namespace dalu
