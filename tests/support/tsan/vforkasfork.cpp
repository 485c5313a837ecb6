// Linked into every executable of a ThreadSanitizer build (see lumora_target_settings).
//
// Qt starts a child process with clone(CLONE_VM | CLONE_VFORK): until the child executes its program it
// runs in the parent's memory, and its calls through the sanitizer's wrappers (close, dup2, execve) act
// on the state the sanitizer keeps for the parent's thread. After that the sanitizer misses locks the
// parent takes and reports races that are none. Here such a clone becomes a fork, which the sanitizer
// knows how to follow: the child runs the same start function and exits with what it returns. Threads
// (glibc starts them without this function) and every other clone go to the real one.
#include <dlfcn.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list args;
    va_start(args, arg);
    auto* parentTid = va_arg(args, pid_t*);
    void* tls = va_arg(args, void*);
    auto* childTid = va_arg(args, pid_t*);
    va_end(args);

    constexpr int kVfork = CLONE_VM | CLONE_VFORK;
    if ((flags & kVfork) == kVfork && !(flags & CLONE_THREAD)) {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(fn(arg));
        if (pid < 0)
            return -1;
        if (flags & CLONE_PIDFD) {
            // The caller waits on a process descriptor, as clone would have written it.
            const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
            if (fd < 0) {
                const int error = errno;
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                errno = error;
                return -1;
            }
            *reinterpret_cast<int*>(parentTid) = fd;
        }
        return pid;
    }
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto real = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    return real(fn, stack, flags, arg, parentTid, tls, childTid);
}
