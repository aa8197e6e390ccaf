#include "app/Startup.h"

#include "app/ConfigFile.h"
#include "ui/LoadingWindow.h"
#include "app/UpgradeWindow.h"
#include "data/ConnectProbe.h"
#include "data/Data1.h"
#include "data/Security.h"
#include "platform/AppSettings.h"
#include "platform/ExecutableName.h"
#include "shell/MainWindow.h"
#include "ui/Messages.h"

#include <QDir>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>

namespace dalu {

int exitCode(StartupOutcome outcome) {
    switch (outcome) {
    case StartupOutcome::Started:
        return 0;
    case StartupOutcome::WrongName:
        return 2;
    case StartupOutcome::AlreadyRunning:
        return 3;
    case StartupOutcome::InstallationCancelled:
        return 4;
    case StartupOutcome::ConfigWriteFailed:
        return 5;
    case StartupOutcome::ConnectionFailed:
        return 6;
    }
    return 1;
}

QString Startup::renameMessage() {
    return QStringLiteral("Renemer Votre Application Par : ") + ExecutableName::expected();
}

QString Startup::alreadyRunningMessage() {
    return QStringLiteral("Application déja lancer.");
}

Startup::Startup(StartupInputs inputs, Data1& data) : in_(std::move(inputs)), data_(data) {}

Startup::~Startup() = default;

StartupOutcome Startup::run() {
    // 1. The program file must keep its one name; nothing else runs otherwise.
    if (!ExecutableName::matches(in_.executablePath)) {
        Messages::info(renameMessage());
        return StartupOutcome::WrongName;
    }

    // 2. Start-up values.
    values_ = {ConfigFile::defaultServer(), ConfigFile::defaultDatabase()};

    // 3. One instance per machine, held until the process ends.
    lock_ = std::make_unique<SingleInstance>(in_.lockPath);
    if (!lock_->acquire()) {
        lock_.reset();
        Messages::info(alreadyRunningMessage());
        return StartupOutcome::AlreadyRunning;
    }

    // 4. Installation of the post, when this machine has no database server yet.
    if (in_.installPost && !in_.installPost(values_)) return StartupOutcome::InstallationCancelled;

    // From here on the user sees the loading window until the main window or
    // a message shows: the connection may take up to its timeout.
    ShowLoading(true);
    const auto loadingGone = qScopeGuard([] { ShowLoading(false); });
    const auto fail = [](const QString& text) {
        ShowLoading(false);
        Messages::error(text);
    };

    // 5. The TLS libraries come with the system here: nothing to write.

    // 6. Main window, and the share of the program folder on every start.
    mainWindow_ = std::make_unique<TF_PRINCIPAL>(data_);
    mainWindow_->Partager_DossierClick();

    // 7. Data module: the program folder, with its trailing separator.
    QString folder = QDir::cleanPath(QDir(in_.programFolder).absolutePath());
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    data_.DIR_DALU_FB = folder;

    // 8. Configuration file, only when absent.
    const QString ini = ConfigFile::pathIn(folder);
    QString why;
    if (!ConfigFile::writeIfAbsent(ini, values_.server, values_.database, &why)) {
        fail(QStringLiteral("Impossible de créer le fichier ") + ini + QStringLiteral(" : ") + why);
        return StartupOutcome::ConfigWriteFailed;
    }

    // 9. Server and database of this post.
    const ConfigFile::ServerConfig config = ConfigFile::read(ini);
    data_.SERVEUR_DALU_FB = config.ip;
    data_.BASE_DALU_FB = config.base;

    // 10. Connect; the data module's after-connect step runs now. The server
    //     is asked first, within the timeout of this post's settings: Qt's
    //     driver would wait for the system's own (minutes) on a server that
    //     does not answer. A post without the database administrator's
    //     password (every post but the server post's maintenance) connects
    //     at the login, as the user typed there: here the server is only
    //     asked whether it answers.
    const bool maintenance = !AppSettings::dbaPassword().isEmpty();
    ConnectionSettings asked = data_.settings();
    const ConnectProbe::Result probe = ConnectProbe::run(asked, AppSettings::connectTimeout());
    QString error = probe.error;
    if (!maintenance) {
        if (!probe.ok && !probe.timedOut && !ConnectProbe::loginRefused(probe.error)) {
            const QString french = security::frenchText(error);
            fail(french.isEmpty() ? error : french);
            return StartupOutcome::ConnectionFailed;
        }
        if (probe.timedOut) {
            fail(error);
            return StartupOutcome::ConnectionFailed;
        }
    } else {
        // An earlier version's database is brought up to date first, beside
        // the screen, with its own window (none when nothing is to do); the
        // after-connect step then finds every step there.
        bool upgraded = false;
        const auto shown = [&upgraded](UpgradeWindow*) {
            upgraded = true;
            ShowLoading(false);
        };
        if (!probe.ok || !UpgradeWindow::runPending(asked, &error, shown)) {
            fail(error);
            return StartupOutcome::ConnectionFailed;
        }
        if (upgraded) ShowLoading(true);
        if (!data_.connectC1(&error)) {
            fail(error);
            return StartupOutcome::ConnectionFailed;
        }
    }

    // 11. The update window and its periodic check: main() makes them once
    //     the main window is attached to the connection.

    // 12. Shown maximised; the event loop starts in main(). Restored, it stays
    //     centred on the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        QRect normal(QPoint(), area.size() * 4 / 5);
        normal.moveCenter(area.center());
        mainWindow_->setGeometry(normal);
    }
    ShowLoading(false);
    mainWindow_->showMaximized();
    return StartupOutcome::Started;
}

} // namespace dalu
