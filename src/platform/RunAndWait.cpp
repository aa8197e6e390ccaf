#include "platform/RunAndWait.h"

#include <QCoreApplication>
#include <QProcess>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace dalu {

void RunAndWait(const QString& commandLine) {
    QStringList words = QProcess::splitCommand(commandLine.trimmed());
    if (words.isEmpty()) throw std::runtime_error(std::strerror(ENOENT));
    const QString program = words.takeFirst();

    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, words, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        throw std::runtime_error(
            (program + QStringLiteral(": ") + process.errorString()).toStdString());

    while (!process.waitForFinished(10)) {
        if (process.state() == QProcess::NotRunning) break;
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
    }
}

} // namespace dalu
