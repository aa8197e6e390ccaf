/*
 * Shows the versions found by the update service, announces a new one in a sliding alert and leads
 * the user through its installation. A check's result arrives in onChecked(), which fills the
 * fields and then either starts the replacement or pops up the alert; the alert's button asks for
 * a fresh check that installs. While updating_ is set, new requests and results are ignored and
 * the window cannot be closed by the user. When the replacement ends, the program is restarted, or
 * the window returns to its ordinary state.
 */
#include "maintenance/UpdateWindow.h"

#include "data/Services.h"
#include "shell/ScreenRegistry.h"
#include "ui/Messages.h"

#include <QCloseEvent>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace dalu {

namespace {

// The name serves both as the widget's object name and as its key in fields_; fill() looks the
// fields up by the same names.
struct FieldDef {
    const char* name;
    const char* caption;
};
// In the window's order; AppName sits above the panel.
const FieldDef kVersionFields[] = {
    {"Application_Version", "Version Application :"},
    {"Updates_Version", "Version Updates :"},
    {"Server_Version", "Version Server :"},
    {"Site_Version", "Version Site :"},
    {"Site_Date", "Version Site Date :"},
    {"Apply_Version", "Version Applicable :               "},
};

QLineEdit* readOnlyField(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignCenter);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// Progress bars count in int: bytes are shown in KiB.
int kib(qint64 bytes) {
    // 5,000,000 bytes give 4882. The cap matters for the largest qint64, sent at the end of a
    // replacement: it becomes the largest int instead of being cut to an arbitrary value.
    return int(std::min<qint64>(bytes / 1024, std::numeric_limits<int>::max()));
}

} // namespace

// ---- alert ---------------------------------------------------------------

UpdateAlert::UpdateAlert(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("AlertWindowManager1"));
    // The alert must not take the keyboard from the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A subclass of QWidget does not paint a style sheet's background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The selector by object name keeps the border off the label and button inside.
    setStyleSheet(
        QStringLiteral("#AlertWindowManager1 { background: white; border: 1px solid gray; }"));
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(caption(), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    text_ = new QLabel(this);
    text_->setWordWrap(true);
    button_ = new QPushButton(QStringLiteral("Mise à Jour"), this);
    button_->setObjectName(QStringLiteral("AlertButton"));
    column->addWidget(title);
    column->addWidget(text_, 1);
    column->addWidget(button_, 0, Qt::AlignRight);
    setMinimumSize(240, 110);
    hideTimer_ = new QTimer(this);
    hideTimer_->setSingleShot(true);
    hideTimer_->setInterval(10000);
    connect(hideTimer_, &QTimer::timeout, this, &QWidget::hide);
    connect(button_, &QPushButton::clicked, this, [this] {
        // Hidden before the signal, because the receiver opens a question and the alert would stay
        // on top of it.
        hide();
        emit buttonClicked();
    });
}

// Sizes the alert to its text, places it at the bottom edge of the primary screen and slides it up
// into the corner.
void UpdateAlert::popUp(const QString& text) {
    text_->setText(text);
    adjustSize();
    // adjustSize() may choose less than the minimum meant for the alert, so both sides are raised
    // to it before the position is worked out from them.
    resize(std::max(width(), 240), std::max(height(), 110));
    // Used when there is no primary screen.
    QRect area(0, 0, 800, 600);
    if (const QScreen* s = QGuiApplication::primaryScreen()) area = s->availableGeometry();
    // On an area of 1920 by 1040 from the origin, right() is 1919 and bottom() 1039, so an alert
    // of 240 by 110 ends at 1671, 921, eight pixels from the edges.
    const QPoint end(area.right() - width() - 8, area.bottom() - height() - 8);
    const QPoint begin(end.x(), area.bottom());
    // Moved before show(), or it would flash at its former place.
    move(begin);
    show();
    auto* slide = new QPropertyAnimation(this, "pos", this);
    slide->setDuration(600);
    slide->setStartValue(begin);
    slide->setEndValue(end);
    // The animation deletes itself at its end, so repeated alerts do not pile them up.
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    // Starting a running timer restarts it: a second alert gets its full ten seconds.
    hideTimer_->start();
}

// ---- window --------------------------------------------------------------

QString TF_Telecharger_Mise_a_Jour::alertText(const QString& version) {
    return QStringLiteral("Il existe Un Mise a Jour Version : ") + version;
}

QString TF_Telecharger_Mise_a_Jour::restartQuestion() {
    return QStringLiteral("Voulez-vous mettre à jour et redémarrer le logiciel ?");
}

// Builds the fields first, then the alert, and connects the service last. No thread runs yet:
// checks begin with startChecking(), SoftwareUpdaterStart() or the button.
TF_Telecharger_Mise_a_Jour::TF_Telecharger_Mise_a_Jour(UpdateSetup setup, QWidget* parent)
    : QDialog(parent), service_(std::move(setup)) {
    setObjectName(QStringLiteral("TF_Telecharger_Mise_a_Jour"));
    setWindowTitle(caption());
    auto* column = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    QLineEdit* app = readOnlyField(this, "AppName");
    top->addRow(QStringLiteral("Logiciel :"), app);
    fields_.insert(app->objectName(), app);
    column->addLayout(top);
    auto* panel = new QGroupBox(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* form = new QFormLayout(panel);
    for (const FieldDef& f : kVersionFields) {
        QLineEdit* e = readOnlyField(panel, f.name);
        form->addRow(QString::fromUtf8(f.caption), e);
        fields_.insert(e->objectName(), e);
    }
    column->addWidget(panel);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ProgressBar1"));
    // A range of 0 to 0 would show Qt's endless busy animation; 0 to 1 shows an empty bar.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    column->addWidget(progress_);
    disabled_ = new QLabel(this);
    disabled_->setObjectName(QStringLiteral("Desactivees"));
    disabled_->setStyleSheet(QStringLiteral("color: red;"));
    disabled_->setVisible(false);
    column->addWidget(disabled_);
    auto* statusRow = new QHBoxLayout;
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("Etat"));
    status_->setWordWrap(true);
    check_ = new QPushButton(QStringLiteral("Vérifier maintenant"), this);
    check_->setObjectName(QStringLiteral("B_Verifier"));
    // In a dialog, buttons are auto-default, and Enter would otherwise launch a check.
    check_->setAutoDefault(false);
    statusRow->addWidget(status_, 1);
    statusRow->addWidget(check_);
    column->addLayout(statusRow);
    setMinimumWidth(460);
    app->setText(service_.setup().appName());

    // Has no parent, so it can appear while this window is hidden; the destructor therefore
    // deletes it.
    alert_ = new UpdateAlert(nullptr);
    connect(alert_, &UpdateAlert::buttonClicked, this, &TF_Telecharger_Mise_a_Jour::onAlertButton);

    // Restarting and ending the program are held as callables, which onReplacementEnded() invokes
    // one after the other.
    restart_ = [](const QString& program) { return Update::startNewProgram(program, nullptr); };
    terminate_ = [] { Killer_PID(); };

    connect(&service_, &UpdateService::checked, this, &TF_Telecharger_Mise_a_Jour::onChecked);
    connect(check_, &QPushButton::clicked, this, [this] {
        if (updating_) return;
        // Cleared by onChecked() when a result arrives; until then the button stays disabled.
        checking_ = true;
        showStatus();
        // The first use starts the checker, whose first pass runs at once; later uses wake the
        // existing thread. Passing false means that an update found is only announced.
        if (!service_.isChecking())
            service_.start(false);
        else
            service_.requestCheck(false);
    });
    showStatus();
    // The maximum is at least 1, since a total under 1 KiB rounds to 0 and would turn the bar into
    // a busy animation.
    connect(&service_, &UpdateService::progressTotal, this,
            [this](qint64 n) { progress_->setMaximum(std::max(1, kib(n))); });
    // Values are capped at the maximum, as QProgressBar ignores one outside its range; the final,
    // very large value thus fills the bar.
    connect(&service_, &UpdateService::progressDone, this,
            [this](qint64 n) { progress_->setValue(std::min(progress_->maximum(), kib(n))); });
    connect(&service_, &UpdateService::replacementEnded, this,
            &TF_Telecharger_Mise_a_Jour::onReplacementEnded);
}

TF_Telecharger_Mise_a_Jour::~TF_Telecharger_Mise_a_Jour() {
    // The threads first: nothing of theirs may reach a window being destroyed.
    service_.stop();
    delete alert_;
}

void TF_Telecharger_Mise_a_Jour::startChecking(bool installFirst) {
    service_.start(installFirst);
}

// Installs nothing itself: it asks for a check with install set, and onChecked() begins the
// replacement from that fresh result. Versions shown earlier may be out of date by then.
void TF_Telecharger_Mise_a_Jour::SoftwareUpdaterStart() {
    if (updating_) return;
    if (!service_.isChecking())
        service_.start(true);
    else
        service_.requestCheck(true);
}

void TF_Telecharger_Mise_a_Jour::fill(const Update::Versions& v) {
    // Kept for showStatus(), which must therefore be called after this.
    versions_ = v;
    // Each name must match a field created in the constructor: value() gives a null pointer for an
    // unknown one, and setText() would be called on it.
    const QList<QPair<const char*, QString>> values = {
        {"AppName", v.AppName},
        {"Application_Version", v.Application_Version},
        {"Updates_Version", v.Updates_Version},
        {"Server_Version", v.Server_Version},
        {"Site_Version", v.Site_Version},
        {"Site_Date", v.Site_Date},
        {"Apply_Version", v.Apply_Version},
    };
    for (const auto& [name, value] : values)
        fields_.value(QString::fromLatin1(name))->setText(value);
    disabled_->setText(v.disabled);
    disabled_->setVisible(!v.disabled.isEmpty());
    // Each version against the applicable one: green when at least as
    // recent, red when older; without an applicable version, plain black.
    for (const char* name : {"Application_Version", "Updates_Version", "Server_Version",
                             "Site_Version", "Apply_Version"}) {
        // With 1.0.3 applicable, a server at 1.0.2 turns red and a local copy at 1.0.3 green. An
        // empty field counts as older. The site's date is no version and is not coloured.
        QLineEdit* e = fields_.value(QString::fromLatin1(name));
        QString colour = QStringLiteral("black");
        if (!v.Apply_Version.isEmpty())
            colour = Update::compareVersions(e->text(), v.Apply_Version) >= 0
                         ? QStringLiteral("green")
                         : QStringLiteral("red");
        e->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    }
}

// The first state that applies wins, so a running installation hides a running check, and both
// hide the last result. Call it after each change of updating_, checking_ or versions_.
void TF_Telecharger_Mise_a_Jour::showStatus() {
    QString text;
    if (updating_)
        text = QStringLiteral("Installation de la version %1 en cours…").arg(versions_.Apply_Version);
    else if (checking_)
        text = QStringLiteral("Vérification en cours…");
    else if (!versions_.disabled.isEmpty())
        text = QStringLiteral("Mises à jour désactivées : ") + versions_.disabled;
    else if (!checkedOnce_)
        text = service_.setup().siteAddress.isEmpty()
                   ? QStringLiteral("Pas encore vérifié ; aucun site configuré (le serveur et le "
                                    "dossier Updates seuls sont consultés).")
                   : QStringLiteral("Pas encore vérifié.");
    else if (versions_.updateAvailable())
        text = QStringLiteral("Mise à jour disponible : version %1.").arg(versions_.Apply_Version);
    else
        text = QStringLiteral("Le logiciel est à jour (version %1)%2.")
                   .arg(versions_.Application_Version,
                        service_.setup().siteAddress.isEmpty()
                            ? QStringLiteral(" ; aucun site configuré")
                            : QString());
    status_->setText(text);
    check_->setEnabled(!updating_ && !checking_);
}

void TF_Telecharger_Mise_a_Jour::onChecked(const Update::Versions& v, bool install) {
    // A periodic check may finish during a replacement. Its result is dropped, so versions_ keeps
    // describing the version being installed.
    if (updating_) return;
    checkedOnce_ = true;
    checking_ = false;
    fill(v);
    showStatus();
    if (!v.updateAvailable()) return;
    if (install)
        beginReplacement(v);
    else
        alert_->popUp(alertText(v.Apply_Version));
}

void TF_Telecharger_Mise_a_Jour::beginReplacement(const Update::Versions& v) {
    // The service refuses a second replacement; the window's state changes only once the thread
    // has been started.
    if (updating_ || !service_.startReplacement(v)) return;
    updating_ = true;
    showStatus();
    alert_->hide();
    progress_->setRange(0, 1);
    progress_->setValue(0);
    // Qt applies a change of modality only when a window is next shown, so the window is hidden,
    // made modal and shown again. The modal window keeps the user out of the rest of the program
    // during the replacement.
    hide();
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
}

// Runs on the window's thread after the service has joined and released its own, so a later
// attempt can start a new one.
void TF_Telecharger_Mise_a_Jour::onReplacementEnded(bool swapped) {
    const QString program = service_.setup().programFile;
    if (swapped) {
        // The new program is started before this one ends, so that a failed start can still be
        // undone. On success updating_ stays set, and nothing new begins while the program closes.
        if (restart_(program)) {
            terminate_();
            return;
        }
        // The new program would not start: the former one goes back.
        service_.installer().revert();
    }
    // Reset before any message is shown, so the status and button behind it are up to date.
    updating_ = false;
    showStatus();
    // The set-up tool's refusal (privileged swap), in its own words.
    if (!swapped && !service_.installer().lastError().isEmpty())
        Messages::warn(QStringLiteral("La mise à jour n'a pas pu être installée :\n") +
                       service_.installer().lastError());
    // Hidden first for the same reason as in beginReplacement(); the window stays hidden until
    // asked for again.
    hide();
    setWindowModality(Qt::NonModal);
}

void TF_Telecharger_Mise_a_Jour::onAlertButton() {
    if (updating_) return;
    // An installation may begin while the question is open; SoftwareUpdaterStart() tests updating_
    // again.
    if (Messages::ask(restartQuestion())) SoftwareUpdaterStart();
}

void TF_Telecharger_Mise_a_Jour::closeEvent(QCloseEvent* event) {
    // The close is refused and the window merely hidden, so the object and its service live on and
    // checks continue in the background.
    event->ignore();
    if (!updating_) hide();
}

// Escape reaches a QDialog here and not through closeEvent(), so the same rule is needed in both.
void TF_Telecharger_Mise_a_Jour::reject() {
    if (!updating_) hide();
}

void TF_Telecharger_Mise_a_Jour::registerAction(TF_Telecharger_Mise_a_Jour* window) {
    // The registered action may outlive the window. QPointer turns null when the window is
    // destroyed, and the action then does nothing.
    QPointer<TF_Telecharger_Mise_a_Jour> w(window);
    ScreenRegistry::addAction(QStringLiteral("B_Mise_a_Jour"), [w](QWidget*) {
        if (!w) return;
        w->show();
        w->raise();
        w->activateWindow();
    });
}

} // namespace dalu
