#include "app/PostInstallation.h"
#include "app/Screens.h"
#include "app/Startup.h"
#include "data/Data1.h"
#include "data/ErrorReport.h"
#include "data/FbClient.h"
#include "maintenance/ArchiveMode.h"
#include "maintenance/UpdateWindow.h"
#include "shell/MainWindow.h"
#include "platform/VersionInfo.h"
#include "ui/ConnectionNotice.h"
#include "ui/DateEdit.h"
#include "ui/Messages.h"
#include "ui/Translations.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Without TZ the C library looks at /etc/localtime again for every local
    // time it converts: one file-system call per date of a list read.
    if (qEnvironmentVariableIsEmpty("TZ")) qputenv("TZ", ":/etc/localtime");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(dalu::ownVersionInfo().version);
    dalu::installFrenchTranslations(app);

    // Database errors nobody caught are shown with the client library's text.
    dalu::setErrorReporter([](const QString& text) { dalu::Messages::error(text); });
    dalu::setInfoReporter([](const QString& text) { dalu::Messages::info(text); });
    // SIGTERM / SIGINT end the program even once the client library holds them.
    dalu::fb::onSignalShutdown(
        [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); });

    dalu::registerProgramScreens();

    dalu::Data1 data;
    // Said once when the server goes away; gone again once reconnected.
    dalu::ConnectionNotice connectionNotice(data);
    // "Today" in the date editors is the server's date, as every workstation sees it.
    dalu::DateEdit::setClock(
        [&data] { return data.isConnected() ? data.DATE_NOW() : QDateTime::currentDateTime(); });
    dalu::StartupInputs inputs;
    inputs.executablePath = QCoreApplication::applicationFilePath();
    inputs.programFolder = QCoreApplication::applicationDirPath();
    // A new machine becomes a server or a client post at its first start.
    inputs.installPost = [folder = inputs.programFolder](dalu::StartupValues& values) {
        dalu::PostInstallation installation(folder, folder + QStringLiteral("/dalu_admin"));
        return installation.run(values);
    };
    dalu::Startup startup(std::move(inputs), data);

    const dalu::StartupOutcome outcome = startup.run();
    if (outcome != dalu::StartupOutcome::Started) return dalu::exitCode(outcome);
    dalu::ArchiveMode::attach(*startup.mainWindow(), data);

    // The update window lives as long as the main window; its checker looks
    // for a newer version at once, then every ten minutes.
    auto* updates = new dalu::TF_Telecharger_Mise_a_Jour(
        dalu::UpdateSetup::forProgram(QCoreApplication::applicationFilePath(), data.SERVEUR_DALU_FB),
        startup.mainWindow());
    // The new program may start only once this one lets go of its lock.
    updates->setRestart([&startup](const QString& program) {
        return dalu::Update::startNewProgram(program, startup.instanceLock());
    });
    dalu::TF_Telecharger_Mise_a_Jour::registerAction(updates);
    updates->startChecking(true);
    return app.exec();
}
