#include "system/stop_signal.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void OnStopSignal(int) { g_stop = 1; }

}  // namespace

void CatchStopSignals(void) {
#if defined(_WIN32)
    signal(SIGINT, OnStopSignal);
    signal(SIGTERM, OnStopSignal);
#else
    // Without SA_RESTART (which signal() sets on glibc): a send to a
    // collector that does not read, blocked in the kernel, ends with EINTR,
    // so that the stop is seen.
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

void IgnoreBrokenPipes(void) {
#if !defined(_WIN32)
    signal(SIGPIPE, SIG_IGN);
#endif
}

const volatile sig_atomic_t* StopFlag(void) { return &g_stop; }
