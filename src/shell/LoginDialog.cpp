/*
 * Asks for a user name and a password and connects to the database as that user. The name list
 * merges the names remembered on this post with the users the database gives. Enter and the login
 * picture both run tryLogin, which accepts the dialog only after Data1 has connected. The caller
 * then reads the chosen name from the combo box and, when the password must be replaced, the typed
 * one from temporaryPassword().
 */
#include "shell/LoginDialog.h"

#include "data/Data1.h"
#include "data/DbError.h"
#include "data/ErrorReport.h"
#include "data/RowSet.h"
#include "platform/AppSettings.h"
#include "ui/Messages.h"

#include <QCollator>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace dalu {

namespace {
QIcon loginIcon() {
    // Draws a white arrow on a blue disc: a shaft and two strokes that meet at its tip. The disc
    // stays two pixels inside the edge, which leaves room for the smoothed border.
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

    // Before the first login nothing of the database can be read: the list
    // holds the names that logged in on this post; once connected, the
    // users of the database too. A name can also be typed.
    ch_ = new QComboBox(this);
    ch_->setObjectName(QStringLiteral("CH"));
    ch_->setMinimumHeight(30);
    ch_->setEditable(true);
    ch_->setInsertPolicy(QComboBox::NoInsert);
    QStringList names = rememberedNames();
    const RowSet& users = data.UTILISATEUR();
    for (int r = 0; r < users.rowCount(); ++r) {
        const QString n = users.value(r, QStringLiteral("UTILISATEUR")).toString();
        // The comparison is case-sensitive, so two names that differ only in case both stay in the
        // list.
        if (!names.contains(n)) names << n;
    }
    // In French order, case aside ("admin" before "Samira").
    QCollator order(QLocale(QLocale::French, QLocale::France));
    order.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&order](const QString& a, const QString& b) {
        // Names equal apart from case, such as "Admin" and "admin", fall back to the plain
        // comparison, which puts the capital first. Without it their order would be left to
        // std::sort, which does not keep equal items in place.
        const int c = order.compare(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    ch_->addItems(names);
    QString current = data.currentUserName();
    if (current.isEmpty())
        current = AppSettings::value(QStringLiteral("DernierUtilisateur"), QString());
    // The current user is preselected when switching users, the last one logged in otherwise. A
    // name not in the list gives -1, which leaves the box empty with its placeholder showing.
    ch_->setCurrentIndex(ch_->findText(current, Qt::MatchExactly | Qt::MatchCaseSensitive));
    ch_->lineEdit()->setPlaceholderText(QStringLiteral("Nom d'utilisateur"));

    pass_ = new QLineEdit(this);
    pass_->setObjectName(QStringLiteral("PASS"));
    pass_->setEchoMode(QLineEdit::Password);
    pass_->setMinimumHeight(30);
    pass_->setStyleSheet(QStringLiteral("lineedit-password-character: 9679;"));
    pass_->setPlaceholderText(QStringLiteral("Mot de passe"));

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
    // A push button in a QDialog is otherwise an automatic default, and Enter could then close the
    // dialog instead of logging in.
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

    connect(login_, &QToolButton::clicked, this, &TF_User::tryLogin);
    connect(anuller_, &QPushButton::clicked, this, &QDialog::reject);
    // The filters go in last because eventFilter compares against ch_ and pass_, which must be set
    // by then. The line edit is watched for clicks, the combo box and the password box for Enter.
    ch_->installEventFilter(this);
    ch_->lineEdit()->installEventFilter(this);
    pass_->installEventFilter(this);
}

void TF_User::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ch_->setFocus();
}

bool TF_User::eventFilter(QObject* watched, QEvent* event) {
    // A click anywhere on the name opens the list, not only on its arrow.
    if (watched == ch_->lineEdit() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && ch_->count() > 0) {
        ch_->showPopup();
        // The click is consumed once the list is open. With an empty list it goes through, so that
        // a name can be typed.
        return true;
    }
    if ((watched == ch_ || watched == pass_) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            tryLogin();
            // Consumed, so that QDialog does not handle the same Enter again.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QStringList TF_User::rememberedNames() {
    QStringList out;
    const QString stored = AppSettings::value(QStringLiteral("NomsUtilisateurs"), QString());
    for (const QString& n : stored.split(QLatin1Char('\t'), Qt::SkipEmptyParts))
        if (!out.contains(n)) out << n;
    return out;
}

void TF_User::remember(const QString& name) {
    QStringList names = rememberedNames();
    // The name moves to the front and is not doubled: remembering C in A, B, C gives C, A, B.
    // Beyond fifty names the one used longest ago is dropped.
    names.removeAll(name);
    names.prepend(name);
    while (names.size() > 50)
        names.removeLast();
    AppSettings::setValue(QStringLiteral("NomsUtilisateurs"), names.join(QLatin1Char('\t')));
    AppSettings::setValue(QStringLiteral("DernierUtilisateur"), name);
}

void TF_User::tryLogin() {
    // Spaces around the name are dropped, but the password is passed exactly as typed.
    const QString user = ch_->currentText().trimmed();
    const QString typed = pass_->text();
    // The server checks the password: the program connects as this user.
    QString why;
    if (!data_.login(user, typed, &why)) {
        pass_->clear();
        Messages::warn(why);
        pass_->setFocus();
        return;
    }
    pass_->clear();
    // Kept only to be replaced at once (the password change asks for it).
    temporaryPassword_ = data_.mustChangePassword() ? typed : QString();
    // Only an accepted login gets here, so mistyped names do not enter the remembered list.
    remember(user);
    accept();
}

} // namespace dalu
