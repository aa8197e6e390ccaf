#pragma once
// Runs a long job (a backup, a restore) on a thread of its own while the
// calling thread waits in 10 ms steps and keeps painting its windows, as
// RunAndWait does for an external program. Clicks and keys are held back
// until the job ends, so nothing else starts in the middle of it.

#include <functional>

namespace dalu {

// Rethrows on the calling thread whatever the job threw.
void RunAside(const std::function<void()>& job);

} // namespace dalu
