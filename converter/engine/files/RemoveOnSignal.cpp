// SPDX-License-Identifier: MIT
#include "files/RemoveOnSignal.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A few conversions may run at once in one process; each arms one name.
constexpr int kSlots = 16;

struct Slot {
    // Free, being filled, or armed: the handler reads only armed slots, and
    // a slot is never changed while armed.
    enum State : int { Free, Filling, Armed };
    std::atomic<int> state{Free};
    int folder = -1;
    char name[NAME_MAX + 1] = {};
};

Slot slots[kSlots];
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

void removeArmedAndReraise(int signal)
{
    const int savedErrno = errno;
    for (Slot &slot : slots)
        if (slot.state.load() == Slot::Armed)
            ::unlinkat(slot.folder, slot.name, 0);
    errno = savedErrno;
    // SA_RESETHAND restored the default action: the signal ends the process
    // once this handler returns and unblocks it.
    ::raise(signal);
}

// Installs the handler for each signal whose action is the default one; an
// installed handler is no longer the default, so this may run again.
void installWhereDefault()
{
    for (int signal : kSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO))
            continue;
        struct sigaction handler {};
        handler.sa_handler = removeArmedAndReraise;
        handler.sa_flags = SA_RESETHAND;
        sigemptyset(&handler.sa_mask);
        ::sigaction(signal, &handler, nullptr);
    }
}

} // namespace

int armRemovalOnSignal(int folder, const char *name)
{
    installWhereDefault();
    if (std::strlen(name) > NAME_MAX)
        return -1;
    for (int ticket = 0; ticket < kSlots; ++ticket) {
        Slot &slot = slots[ticket];
        int expected = Slot::Free;
        if (!slot.state.compare_exchange_strong(expected, Slot::Filling))
            continue;
        slot.folder = folder;
        std::strcpy(slot.name, name);
        slot.state.store(Slot::Armed);
        return ticket;
    }
    return -1;
}

void disarmRemovalOnSignal(int ticket)
{
    if (ticket >= 0 && ticket < kSlots)
        slots[ticket].state.store(Slot::Free);
}
