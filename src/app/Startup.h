#pragma once
// The start-up sequence of every run: name check, one instance per machine,
// installation of the post when needed, main window, data module, configuration
// file, connection. main() runs it and enters the event loop when it succeeds;
// tests run it in-process with their own paths.

#include "platform/SingleInstance.h"

#include <QString>
#include <functional>
#include <memory>

namespace dalu {

class Data1;
class TF_PRINCIPAL;

// What start-up writes to a new configuration file; the installation of a post
// may change them.
struct StartupValues {
    QString server;
    QString database;
};

struct StartupInputs {
    QString executablePath; // the running program file
    QString programFolder;  // where SERVEUR_DALU_FB.ini lives
    QString lockPath = SingleInstance::defaultLockPath();

    // Installation of a post. Run when the database server is not installed
    // here; may change the start-up values; false when the installation was
    // cancelled. Empty: nothing to install.
    std::function<bool(StartupValues&)> installPost;
};

enum class StartupOutcome {
    Started,               // main window shown, enter the event loop
    WrongName,             // the program file has another name
    AlreadyRunning,        // another instance runs on this machine
    InstallationCancelled, // the installation of the post was abandoned
    ConfigWriteFailed,     // the configuration file could not be created
    ConnectionFailed,      // the database did not open
};

// Process exit code for an outcome that ends the program.
int exitCode(StartupOutcome outcome);

class Startup {
public:
    Startup(StartupInputs inputs, Data1& data);
    ~Startup();

    StartupOutcome run();

    static QString renameMessage();         // "Renemer Votre Application Par : DALU_TP"
    static QString alreadyRunningMessage(); // "Application déja lancer."

    const StartupValues& values() const { return values_; }
    TF_PRINCIPAL* mainWindow() const { return mainWindow_.get(); }
    SingleInstance* instanceLock() const { return lock_.get(); }

private:
    StartupInputs in_;
    Data1& data_;
    StartupValues values_;
    std::unique_ptr<SingleInstance> lock_;
    std::unique_ptr<TF_PRINCIPAL> mainWindow_;
};

} // namespace dalu
