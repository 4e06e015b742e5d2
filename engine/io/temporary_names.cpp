#include "io/temporary_names.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace marvek {

namespace {

constexpr int Watched[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ};

// One watched name. The handler reads only entries whose Used flag is set,
// and the flag is set after the name is complete.
struct Entry {
    std::atomic<int> Used{0};
    int Folder = -1;
    char Name[256] = {};
};

Entry Entries[TemporaryNames::Slots];
std::mutex EntriesLock;  // between threads that add and forget; never taken by the handler
std::once_flag Installed;

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the flags");

extern "C" void RemoveTemporaries(int signal)
{
    const int saved = errno;
    for (Entry& entry : Entries) {
        if (entry.Used.load(std::memory_order_acquire) != 0) {
            ::unlinkat(entry.Folder, entry.Name, 0);
        }
    }
    errno = saved;
    // SA_RESETHAND has put back the default action; the signal stays blocked
    // while this handler runs and ends the process as soon as it returns.
    ::raise(signal);
}

void Install()
{
    struct sigaction action {};
    action.sa_handler = RemoveTemporaries;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : Watched) {
        sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : Watched) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
            current.sa_handler == SIG_DFL) {
            ::sigaction(signal, &action, nullptr);
        }
    }
}

} // namespace

bool TemporaryNames::Create(int folderFd, const std::string& name, const std::function<bool()>& create, int& slot)
{
    slot = -1;
    std::call_once(Installed, Install);
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    for (const int signal : Watched) {
        sigaddset(&blocked, signal);
    }
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    const bool made = create();
    const int error = errno;
    if (made && name.size() < sizeof Entries[0].Name) {
        const std::lock_guard<std::mutex> hold(EntriesLock);
        for (std::size_t k = 0; k < Slots; ++k) {
            Entry& entry = Entries[k];
            if (entry.Used.load(std::memory_order_relaxed) == 0) {
                entry.Folder = folderFd;
                std::memcpy(entry.Name, name.c_str(), name.size() + 1);
                entry.Used.store(1, std::memory_order_release);
                slot = static_cast<int>(k);
                break;
            }
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return made;
}

void TemporaryNames::Forget(int slot)
{
    if (slot < 0 || static_cast<std::size_t>(slot) >= Slots) {
        return;
    }
    const std::lock_guard<std::mutex> hold(EntriesLock);
    Entries[slot].Used.store(0, std::memory_order_release);
}

} // namespace marvek
