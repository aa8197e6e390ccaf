/*
 * Starts an external program and waits for it while the caller's events keep being processed. Both
 * public functions go through run(), where the pointers choose the channels: without input the
 * child reads the null device, and without output its text is passed on.
 */
#include "platform/RunAndWait.h"

#include <QCoreApplication>
#include <QProcess>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace dalu {

namespace {
int run(const QString& commandLine, const QByteArray* input, QString* output = nullptr) {
    QStringList words = QProcess::splitCommand(commandLine.trimmed());
    if (words.isEmpty()) throw std::runtime_error(std::strerror(ENOENT));
    const QString program = words.takeFirst();

    QProcess process;
    process.setProcessChannelMode(output ? QProcess::MergedChannels : QProcess::ForwardedChannels);
    if (!input) process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, words, input ? QIODevice::ReadWrite : QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        throw std::runtime_error(
            (program + QStringLiteral(": ") + process.errorString()).toStdString());
    if (input) {
        process.write(*input);
        // Closing the channel gives the child its end of input; one that reads to the end would
        // otherwise wait forever.
        process.closeWriteChannel();
    }

    while (!process.waitForFinished(10)) {
        // The wait also returns false when the process has already ended, for instance during
        // processEvents(); without this test the loop would not end.
        if (process.state() == QProcess::NotRunning) break;
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
    }
    if (output) *output = QString::fromLocal8Bit(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
} // namespace

void RunAndWait(const QString& commandLine) {
    run(commandLine, nullptr);
}

int RunAndWaitChecked(const QString& commandLine, const QByteArray& input, QString* output) {
    return run(commandLine, &input, output);
}

} // namespace dalu
