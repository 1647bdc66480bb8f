// Runs a program under ptrace and kills it (SIGKILL, every thread) just before
// its K-th file-changing system call, whatever it is linked against:
//   vrn_killtrace [--after-usr1] K PROGRAM [ARG...]
// K 0 kills nothing and prints the number of such calls the run made on
// stderr as "calls N". With --after-usr1 only the calls made after the tracer
// got SIGUSR1 count (a key the test is about to type); it says "counting" on
// stderr once it counts. Exit status: the program's, or 137 when it was killed.
// File-changing calls: an open that creates, truncates or makes an unnamed
// file, link, rename, unlink, write and pwrite (to descriptors above 2),
// ftruncate, fsync, fdatasync, sync_file_range, syncfs, mkdir, rmdir.
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

volatile sig_atomic_t g_usr1 = 0;
void on_usr1(int) {
    g_usr1 = 1;
}

bool changes_files(const __ptrace_syscall_info& si) {
    const auto nr = static_cast<long>(si.entry.nr);
    const auto* a = si.entry.args;
    switch (nr) {
        case SYS_open:
        case SYS_creat:
            return nr == SYS_creat || (a[1] & (O_CREAT | O_TRUNC | __O_TMPFILE)) != 0;
        case SYS_openat:
            return (a[2] & (O_CREAT | O_TRUNC | __O_TMPFILE)) != 0;
        case SYS_write:
        case SYS_pwrite64:
        case SYS_writev:
        case SYS_pwritev:
        case SYS_pwritev2:
            return static_cast<long>(a[0]) > 2;
        case SYS_link:
        case SYS_linkat:
        case SYS_rename:
        case SYS_renameat:
        case SYS_renameat2:
        case SYS_unlink:
        case SYS_unlinkat:
        case SYS_ftruncate:
        case SYS_truncate:
        case SYS_fsync:
        case SYS_fdatasync:
        case SYS_sync_file_range:
        case SYS_syncfs:
        case SYS_mkdir:
        case SYS_mkdirat:
        case SYS_rmdir:
            return true;
        default:
            return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool after_usr1 = argc > 1 && std::strcmp(argv[1], "--after-usr1") == 0;
    if (after_usr1) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: vrn_killtrace [--after-usr1] K PROGRAM [ARG...]\n");
        return 2;
    }
    const long kill_at = std::strtol(argv[1], nullptr, 10);
    if (after_usr1) {
        // No SA_RESTART: the signal ends the wait below, which then says so.
        struct sigaction sa {};
        sa.sa_handler = on_usr1;
        ::sigaction(SIGUSR1, &sa, nullptr);
    }
    bool counting = !after_usr1;
    const pid_t child = ::fork();
    if (child < 0) return 2;
    if (child == 0) {
        // A group of its own: the kill reaches every process it starts. On a
        // terminal the group takes it over, so the program still reads it.
        ::setpgid(0, 0);
        if (::isatty(0)) {
            ::signal(SIGTTOU, SIG_IGN);
            ::tcsetpgrp(0, ::getpid());
            ::signal(SIGTTOU, SIG_DFL);
        }
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        ::execvp(argv[2], argv + 2);
        std::perror(argv[2]);
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return 2;
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
             PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK |
                 PTRACE_O_TRACEVFORK | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
    ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
    long calls = 0;
    int result = 0;
    for (;;) {
        const pid_t tid = ::waitpid(-1, &status, __WALL);
        if (!counting && g_usr1) {
            counting = true;
            std::fprintf(stderr, "counting\n");
        }
        if (tid < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (tid == child) {
                result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                // Threads still reported are reaped by the loop until none is left.
            }
            continue;
        }
        if (!WIFSTOPPED(status)) continue;
        int deliver = 0;
        const int sig = WSTOPSIG(status);
        if (sig == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info si{};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, tid, sizeof si, &si) > 0 &&
                si.op == PTRACE_SYSCALL_INFO_ENTRY && counting && changes_files(si)) {
                ++calls;
                if (kill_at > 0 && calls == kill_at) {
                    // The call is not made: the whole program dies before it.
                    ::kill(-child, SIGKILL);
                    result = 137;
                    while (::waitpid(-1, &status, __WALL) > 0) {
                    }
                    return result;
                }
            }
        } else if (sig == SIGTRAP || sig == SIGSTOP) {
            // ptrace events (clone, exec) and the first stop of a new thread.
        } else {
            deliver = sig;
        }
        ::ptrace(PTRACE_SYSCALL, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
    }
    if (kill_at == 0) std::fprintf(stderr, "calls %ld\n", calls);
    return result;
}
