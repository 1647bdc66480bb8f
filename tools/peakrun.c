/* Runs a program as a fresh process and reports what it cost from the outside:
 *   peakrun OUT program [args...]
 * forks, execs the program (which keeps this process's terminal and files),
 * waits for it with wait4 and writes "<seconds> <peak resident kB> <status>"
 * to the file OUT. The peak is the program's own: a process forked from a
 * large one (the benchmark script's interpreter) would report its parent's
 * memory, this small one's child does not. SIGTERM or SIGINT to this process
 * ends the program (SIGKILL) and still reports, for jobs stopped from outside
 * once their screen is shown. Exits with the program's status. */
#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static volatile pid_t child = 0;

static void stop_child(int sig) {
    (void)sig;
    if (child > 0) kill(child, SIGKILL);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: peakrun OUT program [args...]\n");
        return 2;
    }
    struct sigaction sa = {0};
    sa.sa_handler = stop_child;
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    child = pid;
    int status = 0;
    struct rusage ru = {0};
    while (wait4(pid, &status, 0, &ru) < 0)
        ;
    clock_gettime(CLOCK_MONOTONIC, &t1);
    FILE* out = fopen(argv[1], "w");
    if (!out) return 2;
    const double s = (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) / 1e9;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const double cpu = (double)(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                       (double)(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    fprintf(out, "%.6f %ld %d %.6f\n", s, ru.ru_maxrss, code, cpu);
    fclose(out);
    return code;
}
