// Process and thread ids and the executable's path on Linux.
#include <pthread.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "platform/platform.h"

namespace {

// A process's executable does not change while it runs (exec starts a new
// image, fork keeps it), so the link is read once instead of for every line.
// Without a lock or a guarded static: the first thread to get here fills the
// copy, and any thread that comes while it is still at it, or a child forked
// in the middle, reads the link for itself rather than wait.
enum : int { PATH_UNREAD, PATH_READING, PATH_READ };

std::atomic<int> g_state{PATH_UNREAD};
char g_path[4096];
uint32_t g_length;

uint32_t ReadLink(char* buffer, uint32_t capacity) {
    ssize_t got = readlink("/proc/self/exe", buffer, capacity - 1);
    uint32_t length = got > 0 ? static_cast<uint32_t>(got) : 0;
    buffer[length] = '\0';
    return length;
}

// The ids are asked of the system once, and again after a fork: the child
// handler runs in the child's only thread, the one that forked, whose own
// id it forgets too. It counts the child's generation on from its parent's.
std::atomic<uint32_t> g_processId{0};
thread_local uint32_t t_threadId = 0;
std::atomic<bool> g_forkHandler{false};
std::atomic<uint32_t> g_generation{1};

void ForgetIds(void) {
    g_processId.store(0, std::memory_order_relaxed);
    t_threadId = 0;
    g_generation.fetch_add(1, std::memory_order_seq_cst);
}

void WatchForks(void) {
    bool watching = false;
    if (g_forkHandler.compare_exchange_strong(watching, true)) {
        pthread_atfork(nullptr, nullptr, ForgetIds);
    }
}

}  // namespace

uint32_t PlatformProcessId(void) {
    uint32_t id = g_processId.load(std::memory_order_relaxed);
    if (id != 0) return id;
    WatchForks();
    id = static_cast<uint32_t>(getpid());
    g_processId.store(id, std::memory_order_relaxed);
    return id;
}

uint32_t PlatformThreadId(void) {
    if (t_threadId != 0) return t_threadId;
    WatchForks();
    t_threadId = static_cast<uint32_t>(gettid());
    return t_threadId;
}

uint32_t PlatformForkGeneration(void) {
    // Watched from the first look: state that needs the generation is made
    // after it, so a fork before it leaves nothing to tell apart.
    if (!g_forkHandler.load(std::memory_order_acquire)) WatchForks();
    return g_generation.load(std::memory_order_seq_cst);
}

uint32_t PlatformExecutablePath(char* buffer, uint32_t capacity) {
    if (buffer == nullptr || capacity == 0) return 0;
    int state = g_state.load(std::memory_order_acquire);
    if (state == PATH_UNREAD &&
        g_state.compare_exchange_strong(state, PATH_READING, std::memory_order_acquire)) {
        g_length = ReadLink(g_path, sizeof g_path);
        g_state.store(PATH_READ, std::memory_order_release);
        state = PATH_READ;
    }
    char own[sizeof g_path];
    const char* path = own;
    uint32_t length;
    if (state == PATH_READ) {
        path = g_path;
        length = g_length;
    } else {
        length = ReadLink(own, sizeof own);
    }
    if (length >= capacity) length = capacity - 1;
    memcpy(buffer, path, length);
    buffer[length] = '\0';
    return length;
}
