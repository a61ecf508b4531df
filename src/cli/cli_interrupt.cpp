#include "cli/cli_interrupt.h"

#include <pthread.h>

#include <cstdio>

namespace {

// Lock-free atomics are safe to set from a signal handler.
std::atomic<int> g_nInterrupted{0};
std::atomic<std::atomic<int>*> g_pStopWord{nullptr};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<std::atomic<int>*>::is_always_lock_free);

void OnInterrupt(int) {
    g_nInterrupted.store(1);
    if (std::atomic<int>* p = g_pStopWord.load()) p->store(2);
}

}  // namespace

InterruptScope::InterruptScope() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &m_previous);
    // A Ctrl-C that came while it was blocked (before this handler was in place) counts now.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

InterruptScope::~InterruptScope() {
    sigaction(SIGINT, &m_previous, nullptr);
    g_pStopWord.store(nullptr);
}

InterruptScope::Watch::Watch(std::atomic<int>* pStop) {
    g_pStopWord.store(pStop);
    if (g_nInterrupted.load()) pStop->store(2);
}

InterruptScope::Watch::~Watch() {
    g_pStopWord.store(nullptr);
}

bool InterruptScope::Interrupted() {
    return g_nInterrupted.load() != 0;
}

int CliInterrupted(const std::string& cmd) {
    std::fprintf(stderr, "ortax-cli: %s: interrupted; nothing was written\n", cmd.c_str());
    return 130;
}
