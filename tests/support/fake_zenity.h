#pragma once
// A fake `zenity` first on PATH for the panel tests: each run records its
// arguments and answers with the next queued line (exit code and output);
// with no line left it fails (exit 5, as when it cannot open a display).
// Answers may also make it wait first, so a test can see it still running.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_window.h"
#include "platform/zenity.h"

namespace kvtest {

class FakeZenity {
public:
    FakeZenity() {
        char tmpl[] = "/tmp/kv_fake_zenity_XXXXXX";
        dir_ = mkdtemp(tmpl) ? tmpl : "/tmp";
        std::ofstream script(dir_ + "/zenity");
        script << "#!/bin/sh\n"
                  "dir=\"" << dir_ << "\"\n"
                  "n=$(cat \"$dir/count\" 2>/dev/null || echo 0); n=$((n+1)); echo $n > \"$dir/count\"\n"
                  "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$dir/args.$n\"\n"
                  "line=$(sed -n \"${n}p\" \"$dir/answers\" 2>/dev/null)\n"
                  "[ -z \"$line\" ] && exit 5\n"
                  "code=${line%% *}; text=${line#* }\n"
                  "case \"$code\" in w*) sleep 1; code=${code#w};; esac\n"
                  "[ \"$text\" = '@big' ] && head -c 70000 /dev/zero | tr '\\0' a\n"
                  "[ \"$text\" = '@big' ] || printf '%s\\n' \"$text\"\n"
                  "exit $code\n";
        script.close();
        chmod((dir_ + "/zenity").c_str(), 0755);
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        setenv("PATH", (dir_ + ":" + savedPath_).c_str(), 1);
    }
    ~FakeZenity() {
        setenv("PATH", savedPath_.c_str(), 1);
        std::filesystem::remove_all(dir_);
    }
    FakeZenity(const FakeZenity&) = delete;
    FakeZenity& operator=(const FakeZenity&) = delete;

    // Queues an answer: exit code and one line of output. A code written
    // "w0" waits a second before answering 0. Output "@big" is 70000 bytes.
    void Answer(const std::string& code, const std::string& output = "") {
        std::ofstream(dir_ + "/answers", std::ios::app) << code << " " << output << "\n";
    }
    // The arguments of run n (from 1).
    std::vector<std::string> Args(int n) const {
        std::ifstream in(dir_ + "/args." + std::to_string(n), std::ios::binary);
        std::vector<std::string> args;
        std::string arg;
        while (std::getline(in, arg, '\0')) args.push_back(arg);
        return args;
    }
    int Runs() const {
        std::ifstream in(dir_ + "/count");
        int n = 0;
        in >> n;
        return n;
    }
    // Polls the children (as the ticks do) until none is left, at most 10 s.
    static void TickUntilDone() {
        for (int i = 0; i < 1000 && kvplatform::Zenity_Running() > 0; ++i) {
            kvplatform::Panels_Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    std::string dir_, savedPath_;
};

// PATH without any zenity for the life of the object.
class NoZenity {
public:
    NoZenity() {
        const char* path = std::getenv("PATH");
        saved_ = path ? path : "";
        setenv("PATH", "/nonexistent", 1);
    }
    ~NoZenity() { setenv("PATH", saved_.c_str(), 1); }
    NoZenity(const NoZenity&) = delete;
    NoZenity& operator=(const NoZenity&) = delete;

private:
    std::string saved_;
};

}  // namespace kvtest
