// SPDX-License-Identifier: GPL-3.0-or-later
#include "interrupts.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace brimselcli {

namespace {

// The signal that came, 0 before one did.
std::atomic<int> g_interruption{0};

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

void requestStop(int signalNumber)
{
    // A signal handler may do little more than set such a flag: stdio, locks and memory allocation
    // are not allowed here. Relaxed order is enough, since no other data is handed over with the
    // number.
    g_interruption.store(signalNumber, std::memory_order_relaxed);
}

} // namespace

// Without SA_RESTART, so that a blocking call ends; SA_RESETHAND puts the
// default action back for the second.
void stopOnInterrupts()
{
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (const int signalNumber : kInterrupts) {
        struct sigaction former {};
        // Asks without changing anything, so a signal ignored on entry, such as SIGHUP under
        // nohup, is left ignored.
        if (sigaction(signalNumber, nullptr, &former) == 0 && former.sa_handler == SIG_IGN)
            continue;
        sigaction(signalNumber, &action, nullptr);
    }
}

bool interrupted()
{
    return g_interruption.load(std::memory_order_relaxed) != 0;
}

void leaveInterruptsToOthers()
{
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (const int signalNumber : kInterrupts)
        sigaddset(&interrupts, signalNumber);
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
}

void endByInterruption()
{
    const int signalNumber = g_interruption.load(std::memory_order_relaxed);
    std::fflush(stderr);
    std::signal(signalNumber, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    // An unblocked signal raised by a thread on itself is delivered before raise returns, so the
    // default action ends the program there.
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signalNumber);
    // Only reached if raise returned; SIGINT, number 2, then gives 130.
    std::_Exit(128 + signalNumber);
}

} // namespace brimselcli
