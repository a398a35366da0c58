#pragma once
// Runs one input of a fuzz target in a child process, for targets whose
// subject ends the process by design: the program's start-up answers a
// script error with the error report and exit status 1 (std::exit), which
// would end the fuzzer itself. The child's coverage counters are copied
// back into this process, so libFuzzer learns from the child's run as from
// its own.
//
//  C1. Exit status 0 or 1 is a clean end (1: the program reported a failure
//      of its start-up or a script error). A sanitizer report, a signal, a
//      fuzz check or any other status is a crash of this input, and so is a
//      child still running after the time limit (a hang): this process
//      aborts, so libFuzzer keeps the input.
//  C2. When the subject returns, the child runs a leak check of what is no
//      longer reachable; a leak is a crash too. A process that exits through
//      std::exit (C1's status 1) is not checked: it ends there.
//  C3. The child writes no artifact of its own: only this process reports.
//      The child's output goes to a file, shown only when it crashed (or
//      always with KV_FUZZ_SHOW_CHILD set).
//  C4. The counters are found by their section in the program's own file
//      (naming the section's start and stop symbols in code changes how the
//      linker lays it out, and libFuzzer then sees no coverage at all).
//      Outside the clang fuzz build (the corpus replay) there are no
//      counters to copy, and the sanitizer hooks may be missing (weak).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <elf.h>
#include <link.h>

#include <fstream>
#include <iterator>
#include <vector>

extern "C" {
void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));
int __lsan_do_recoverable_leak_check() __attribute__((weak));
}

namespace kvfuzz {

namespace childrun {

struct Shared {
    volatile int died;    // a sanitizer report ended the child
    volatile int leaked;  // C2
    volatile int copied;  // the counters are in place
};

inline Shared* g_shared = nullptr;
inline uint8_t* g_counters = nullptr;  // shared, the child's counters at its end
inline uint8_t* g_own = nullptr;       // this process's counters (C4)
inline size_t g_counterBytes = 0;

inline size_t CounterBytes() { return g_counterBytes; }

// The place and size of the loaded section `name` of this program.
inline bool FindSection(const char* name, uint8_t** start, size_t* size) {
    std::ifstream in("/proc/self/exe", std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < sizeof(Elf64_Ehdr)) return false;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(file.data());
    if (header->e_shoff == 0 || header->e_shoff + size_t(header->e_shnum) * sizeof(Elf64_Shdr) > file.size())
        return false;
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file.data() + header->e_shoff);
    const char* names = file.data() + sections[header->e_shstrndx].sh_offset;
    uintptr_t bias = 0;  // the program is the first object
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            *static_cast<uintptr_t*>(out) = info->dlpi_addr;
            return 1;
        },
        &bias);
    for (int i = 0; i < header->e_shnum; ++i) {
        if (std::strcmp(names + sections[i].sh_name, name) != 0) continue;
        *start = reinterpret_cast<uint8_t*>(bias + sections[i].sh_addr);
        *size = sections[i].sh_size;
        return true;
    }
    return false;
}

inline void CopyCounters() {
    if (CounterBytes() > 0) std::memcpy(g_counters, g_own, CounterBytes());
    g_shared->copied = 1;
}

// The child's standard output and error (C3).
inline char g_outputPath[] = "/tmp/kvfuzz-child-XXXXXX";
inline int g_output = -1;

inline void Setup() {
    if (g_shared != nullptr) return;
    if (!FindSection("__sancov_cntrs", &g_own, &g_counterBytes)) g_counterBytes = 0;
    g_output = mkstemp(g_outputPath);
    if (g_output < 0) {
        std::perror("fuzz: child output file");
        std::abort();
    }
    unlink(g_outputPath);
    void* block =
        mmap(nullptr, sizeof(Shared) + CounterBytes(), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        std::perror("fuzz: shared block");
        std::abort();
    }
    g_shared = static_cast<Shared*>(block);
    g_counters = static_cast<uint8_t*>(block) + sizeof(Shared);
}

inline void ShowOutput() {
    char buffer[4096];
    lseek(g_output, 0, SEEK_SET);
    for (ssize_t n; (n = read(g_output, buffer, sizeof buffer)) > 0;) (void)!write(2, buffer, size_t(n));
}

inline int64_t NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace childrun

// Runs subject() in a child within `limitSeconds`; returns its exit status:
// 0, 1, or `extra` when the subject returned that (a kind of end the target
// counts apart). Aborts on anything else (C1).
template <class Subject>
int RunInChild(Subject subject, int limitSeconds, int extra = -1) {
    using namespace childrun;
    Setup();
    g_shared->died = 0;
    g_shared->leaked = 0;
    g_shared->copied = 0;
    std::fflush(nullptr);
    (void)!ftruncate(g_output, 0);
    lseek(g_output, 0, SEEK_SET);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fuzz: fork");
        std::abort();
    }
    if (pid == 0) {
        // The child: a sanitizer report marks the run before the sanitizer
        // ends the process; std::exit copies the counters and ends it with
        // its status before libFuzzer's own exit handler sees it (C3).
        dup2(g_output, 1);
        dup2(g_output, 2);
        if (__sanitizer_set_death_callback)
            __sanitizer_set_death_callback([] {
                g_shared->died = 1;
                CopyCounters();
            });
        signal(SIGABRT, SIG_DFL);
        signal(SIGSEGV, SIG_DFL);
        signal(SIGBUS, SIG_DFL);
        signal(SIGFPE, SIG_DFL);
        signal(SIGILL, SIG_DFL);
        std::atexit([] {
            CopyCounters();
            std::fflush(nullptr);
            _exit(1);  // only the program's error exit (status 1) goes this way
        });
        const int status = subject();
        if (__lsan_do_recoverable_leak_check && __lsan_do_recoverable_leak_check() != 0) g_shared->leaked = 1;
        CopyCounters();
        std::fflush(nullptr);
        _exit(status == 0 || status == extra ? status : 1);
    }
    int status = 0;
    const int64_t end = NowMs() + int64_t(limitSeconds) * 1000;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (NowMs() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ShowOutput();
            std::fprintf(stderr, "fuzz: the child ran past %d s (a hang)\n", limitSeconds);
            std::abort();
        }
        poll(nullptr, 0, 1);
    }
    if (g_shared->copied && CounterBytes() > 0) std::memcpy(g_own, g_counters, CounterBytes());
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const bool clean = !g_shared->died && !g_shared->leaked && (code == 0 || code == 1 || (extra > 0 && code == extra));
    if (!clean || std::getenv("KV_FUZZ_SHOW_CHILD")) ShowOutput();
    if (g_shared->died) {
        std::fprintf(stderr, "fuzz: the child's run ended in a sanitizer report (above)\n");
        std::abort();
    }
    if (g_shared->leaked) {
        std::fprintf(stderr, "fuzz: the child's run leaked (above)\n");
        std::abort();
    }
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "fuzz: the child ended on signal %d\n", WTERMSIG(status));
        std::abort();
    }
    if (!clean) {
        std::fprintf(stderr, "fuzz: the child ended with status %d\n", code);
        std::abort();
    }
    return code;
}

}  // namespace kvfuzz
