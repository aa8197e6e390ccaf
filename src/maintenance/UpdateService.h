#pragma once
// The two background threads of the software update: the periodic checker
// (a check at once, then every ten minutes or when asked) and the
// replacement. Neither touches a window: results and progress come back as
// signals on the thread that owns the service (the user-interface thread),
// which never waits for the network.

#include "maintenance/UpdateCheck.h"
#include "maintenance/UpdateInstall.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <mutex>

class QThread;

namespace dalu {

class UpdateService : public QObject {
    Q_OBJECT
public:
    explicit UpdateService(UpdateSetup setup, QObject* parent = nullptr);
    // Stops both threads (see stop()).
    ~UpdateService() override;

    const UpdateSetup& setup() const { return setup_; }
    UpdateInstaller& installer() { return installer_; }

    // Time between two checks (ten minutes; tests shorten it).
    void setInterval(int ms) { intervalMs_ = ms; }
    // Starts the checker. Its first check is the start-up's: `installFirst`
    // says whether an update it finds is installed at once.
    void start(bool installFirst = true);
    // Another check as soon as the checker is free; `install`: an update
    // found is to be installed (the user asked for it).
    void requestCheck(bool install);
    bool isChecking() const { return checker_ != nullptr; }

    // Runs the replacement on its thread: the applicable copy of `v`
    // prepared, verified and swapped in. False when one is running already.
    bool startReplacement(const Update::Versions& v);
    bool isReplacing() const { return replacer_ != nullptr; }

    // Tells both threads to stop and waits for them: a check gives its
    // request up within a few hundredths of a second, a copy after its block.
    void stop();

signals:
    void checked(const dalu::Update::Versions& versions, bool install);
    void progressTotal(qint64 bytes);
    void progressDone(qint64 bytes);
    // The replacement ended; `swapped`: the new program is in place and
    // waits to be started.
    void replacementEnded(bool swapped);

private:
    void checkerLoop(bool installFirst);

    UpdateSetup setup_;
    UpdateInstaller installer_;
    int intervalMs_ = 600000;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false;
    bool pendingInstall_ = false;
    QThread* checker_ = nullptr;
    QThread* replacer_ = nullptr;
};

} // namespace dalu
