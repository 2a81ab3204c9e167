// Times a script that writes many lines, run in the console window and run at the console prompt (-c) with its
// output going to a file, interleaved in one run, and prints the window's time as a multiple of the console's.
//
//   window_output_bench [rounds] [lines] [program]
// rounds: interleaved rounds whose median is taken (default 3); lines: println calls a run (default 100000);
// program: another tolvo executable to time (default: the one built beside this benchmark).
// The window runs in a private X server (Xvfb with openbox, as the window tests use). Each run times its own loop
// with clock() and writes the milliseconds to a file, so start-up and shutdown are left out of both forms.
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "x_session.h"

extern char** environ;

namespace {

std::string readFile(const std::string& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// The loop's milliseconds once the run has written them; -1 when it did not within the time limit.
long waitForElapsed(const std::string& path, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = readFile(path);
        if (!text.empty() && text.back() == '\n') return std::atol(text.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// The console form: the script's name typed at the prompt, then q; standard output to a file.
long runConsole(const std::string& program, const std::string& dir) {
    std::filesystem::remove(dir + "/elapsed.txt");
    std::ofstream(dir + "/input.txt") << "printloop\nq\n";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (dir + "/input.txt").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir + "/console_out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::string exe = program, option = "-cq";
    char* argv[] = {exe.data(), option.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", program.c_str());
        std::exit(2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return waitForElapsed(dir + "/elapsed.txt", 1);
}

// The window form: the script's name typed into the console window's entry, then q.
long runWindow(const windowtest::XSession& x, const std::string& program, const std::string& dir) {
    std::filesystem::remove(dir + "/elapsed.txt");
    windowtest::WindowProgram window(x, program, dir, {{"ZPATH", dir}});
    if (!window.waitForWindow()) {
        std::fprintf(stderr, "the console window did not open: %s\n", window.err().c_str());
        std::exit(2);
    }
    window.waitForLog(" Device set to 0, 0, 0\n");
    window.enter("printloop");
    const long elapsed = waitForElapsed(dir + "/elapsed.txt", 600);
    window.enter("q");
    window.waitForExit(60);
    return elapsed;
}

double median(std::vector<long> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? static_cast<double>(v[m]) : (v[m - 1] + v[m]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const long lines = argc > 2 ? std::max(1L, std::atol(argv[2])) : 100000;
    const std::string program = argc > 3 ? argv[3] : TOLVO_PROGRAM;
    setenv("TOLVO_DEVICES", "virtual", 1);
    setenv("ZPATH", ".", 1);

    const std::string missing = windowtest::missingTools();
    if (!missing.empty()) {
        std::fprintf(stderr, "not installed: %s\n", missing.c_str());
        return 2;
    }
    windowtest::XSession x;
    std::string error;
    if (!x.start(error)) {
        std::fprintf(stderr, "no X server: %s\n", error.c_str());
        return 2;
    }

    char pattern[] = "/tmp/window_output_bench.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) return 2;
    const std::string dir = made;
    std::ofstream(dir + "/printloop.zs")
        << "var t0 = clock(); var i = 0; var f;\n"
        << "while (i < " << lines << ") { println(\"line \", i); i++; }\n"
        << "f = fopen(\"elapsed.txt\", \"w\"); fprint(f, format(\"%d\\n\", clock() - t0)); fclose(f);\n";
    if (chdir(dir.c_str()) != 0) return 2;

    std::vector<long> window, console;
    for (int round = 0; round < rounds; ++round) {
        console.push_back(runConsole(program, dir));
        if (console.back() < 0) break;  // the script failed: its message is in the console's output
        window.push_back(runWindow(x, program, dir));
        std::printf("round %d: console %ld ms, window %ld ms\n", round + 1, console.back(), window.back());
        std::fflush(stdout);
    }
    const std::string out = readFile(dir + "/console_out.txt");
    std::filesystem::remove_all(dir);
    if (std::count(window.begin(), window.end(), -1L) + std::count(console.begin(), console.end(), -1L) > 0) {
        std::fprintf(stderr, "a run did not finish; console output ends: %s\n",
                     out.substr(out.size() > 200 ? out.size() - 200 : 0).c_str());
        return 1;
    }
    const double w = median(window), c = median(console);
    std::printf("%ld println lines: window %.0f ms, console to a file %.0f ms (medians of %d)\n", lines, w, c, rounds);
    std::printf("window / console = %.2f (target <= 1.5)\n", c > 0 ? w / c : 0.0);
    return 0;
}
