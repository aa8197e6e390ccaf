#include "app/Startup.h"
#include "data/Data1.h"
#include "platform/VersionInfo.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(dalu::ownVersionInfo().version);

    dalu::Data1 data;
    dalu::StartupInputs inputs;
    inputs.executablePath = QCoreApplication::applicationFilePath();
    inputs.programFolder = QCoreApplication::applicationDirPath();
    dalu::Startup startup(std::move(inputs), data);

    const dalu::StartupOutcome outcome = startup.run();
    if (outcome != dalu::StartupOutcome::Started) return dalu::exitCode(outcome);
    return app.exec();
}
