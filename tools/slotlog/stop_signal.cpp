#include "stop_signal.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void OnStopSignal(int) { g_stop = 1; }

}  // namespace

void CatchStopSignals(void) {
    signal(SIGINT, OnStopSignal);
    signal(SIGTERM, OnStopSignal);
}

const volatile sig_atomic_t* StopFlag(void) { return &g_stop; }
