// Times script workloads run as whole processes through tolvo and through tclsh, interleaved in one run, and prints
// each workload's time ratio to tclsh and how its cost grows from n to 10n iterations.
//
//   script_bench [rounds] [divisor] [program] [workload]
// rounds: interleaved rounds whose median is taken (default 5); divisor: divides every size (a quick run);
// program: another tolvo executable to time (default: the one built beside this benchmark); workload: only the
// workloads whose name holds this text (say "println").
// Times are the CPU time (user + system) of each child process, so other load on the machine skews them less;
// the wall-clock ratio is printed beside it. Growth factors take off each interpreter's start-up (an empty script).
// Memory is each child's peak resident size: tolvo's at start-up (which stays below its 16 MiB of buffers while they
// are untouched) and, per workload, what n and 10n add to it (flat for the loop, linear for the containers).
#include <spawn.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Workload {
    const char* name;
    long size;         // the table's size, 10n; the growth is measured from n = size / 10
    bool scales;       // false: the size stays as it is, and no growth is measured
    const char* tolvo; // the script, with N standing for the size
    const char* tcl;   // the same work in Tcl, printing the same result
};

// Both sides run at the top level of a script, as a test script does.
const Workload workloads[] = {
    {"loop s = s + i * 2", 1000000, true,
     "var s = 0; var i;\nfor (i = 0; i < N; i++) s = s + i * 2;\nprintln(s);\n",
     "set s 0\nfor {set i 0} {$i < N} {incr i} {set s [expr {$s + $i * 2}]}\nputs $s\n"},
    {"recursive fib", 25, false,
     "func fib(var n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\nprintln(fib(N));\n",
     "proc fib {n} { if {$n < 2} {return $n}; return [expr {[fib [expr {$n - 1}]] + [fib [expr {$n - 2}]]}] }\n"
     "puts [fib N]\n"},
    {"string appends t += \"ab\"", 20000, true,
     "var t = \"\"; var i;\nfor (i = 0; i < N; i++) t += \"ab\";\nprintln(length(t));\n",
     "set t {}\nfor {set i 0} {$i < N} {incr i} {append t ab}\nputs [string length $t]\n"},
    {"list stores l[i] = i and reads", 100000, true,
     "list l; var s = 0; var i;\nfor (i = 0; i < N; i++) l[i] = i;\nfor (i = 0; i < N; i++) s = s + l[i];\n"
     "println(s);\n",
     "set l {}\nset s 0\nfor {set i 0} {$i < N} {incr i} {lappend l $i}\n"
     "for {set i 0} {$i < N} {incr i} {set s [expr {$s + [lindex $l $i]}]}\nputs $s\n"},
    {"push(&l, i) and reads", 5000, true,
     "list l; var s = 0; var i;\nfor (i = 0; i < N; i++) push(&l, i);\nfor (i = 0; i < N; i++) s = s + l[i];\n"
     "println(s);\n",
     "set l {}\nset s 0\nfor {set i 0} {$i < N} {incr i} {lappend l $i}\n"
     "for {set i 0} {$i < N} {incr i} {set s [expr {$s + [lindex $l $i]}]}\nputs $s\n"},
    {"hash inserts and look-ups (text keys)", 100000, true,
     "hash h; var s = 0; var i;\nfor (i = 0; i < N; i++) h[\"k\" + str(i)] = i;\n"
     "for (i = 0; i < N; i++) s = s + h[\"k\" + str(i)];\nprintln(s);\n",
     "set s 0\nfor {set i 0} {$i < N} {incr i} {set h(k$i) $i}\n"
     "for {set i 0} {$i < N} {incr i} {set s [expr {$s + $h(k$i)}]}\nputs $s\n"},
    {"hash walk over keys(h)", 1000000, true,
     "hash h; list k; var s = 0; var i;\nfor (i = 0; i < N; i++) h[\"k\" + str(i)] = i;\nk = keys(h);\n"
     "for (i = 0; i < N; i++) s = s + h[k[i]];\nprintln(s);\n",
     "set s 0\nfor {set i 0} {$i < N} {incr i} {set h(k$i) $i}\n"
     "foreach k [array names h] {set s [expr {$s + $h($k)}]}\nputs $s\n"},
    // Output: each println is one write of its line, to the file the output goes to.
    {"println(\"log line \", i, \" of ...\")", 1000000, true,
     "var i;\nfor (i = 0; i < N; i++) println(\"log line \", i, \" of N\");\n",
     "for {set i 0} {$i < N} {incr i} {puts \"log line $i of N\"}\n"},
};

struct Timing {
    double cpu = 0;   // seconds of user + system time
    double wall = 0;  // seconds
    double rss = 0;   // peak resident size, MiB
    std::string out;
};

std::string withSize(std::string script, long n) {
    for (size_t at = script.find('N'); at != std::string::npos; at = script.find('N', at))
        script.replace(at, 1, std::to_string(n));
    return script;
}

std::string writeFile(const std::string& dir, const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    return path;
}

// Runs the program on the script file, its standard output going to a file that is read back.
Timing run(const std::string& program, const std::string& option, const std::string& script,
           const std::string& outPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> words{program};
    if (!option.empty()) words.push_back(option);
    words.push_back(script);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    Timing t;
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", program.c_str());
        std::exit(2);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    t.rss = usage.ru_maxrss / 1024.0;
    posix_spawn_file_actions_destroy(&actions);
    std::stringstream text;
    text << std::ifstream(outPath).rdbuf();
    t.out = text.str();
    return t;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The samples of one script through one interpreter.
struct Samples {
    std::string path;
    std::vector<double> cpu, wall, rss;
    std::string out;
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    long divisor = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const std::string tolvo = argc > 3 ? argv[3] : TOLVO_PROGRAM;
    const std::string tclsh = "tclsh";
    std::vector<Workload> chosen;
    for (const Workload& wl : workloads)
        if (argc <= 4 || std::string(wl.name).find(argv[4]) != std::string::npos) chosen.push_back(wl);
    setenv("TOLVO_DEVICES", "virtual", 1);

    char dirTemplate[] = "/tmp/script_bench.XXXXXX";
    if (!mkdtemp(dirTemplate)) return 2;
    const std::string dir = dirTemplate;
    const std::string outPath = dir + "/out";

    // Per workload: [size n, size 10n] x [tolvo, tcl]; plus the empty scripts.
    const size_t count = chosen.size();
    std::vector<Samples> samples(count * 4 + 2);
    samples[count * 4].path = writeFile(dir, "empty.zs", "");
    samples[count * 4 + 1].path = writeFile(dir, "empty.tcl", "");
    for (size_t w = 0; w < count; ++w) {
        const Workload& wl = chosen[w];
        long big = wl.scales ? std::max(1L, wl.size / divisor) : wl.size;
        long small = wl.scales ? std::max(1L, big / 10) : wl.size;
        for (int s = 0; s < 2; ++s) {
            long n = s ? big : small;
            std::string id = std::to_string(w) + "_" + std::to_string(s);
            samples[w * 4 + s * 2].path = writeFile(dir, id + ".zs", withSize(wl.tolvo, n));
            samples[w * 4 + s * 2 + 1].path = writeFile(dir, id + ".tcl", withSize(wl.tcl, n));
        }
    }
    for (int r = 0; r < rounds; ++r) {
        for (size_t i = 0; i < samples.size(); i += 2) {
            // Alternate which interpreter goes first, so neither always runs on a warmer machine.
            for (int k = 0; k < 2; ++k) {
                size_t j = i + ((k + r) % 2);
                bool isTolvo = j % 2 == 0;
                Timing t = run(isTolvo ? tolvo : tclsh, isTolvo ? "-f" : "", samples[j].path, outPath);
                samples[j].cpu.push_back(t.cpu);
                samples[j].wall.push_back(t.wall);
                samples[j].rss.push_back(t.rss);
                samples[j].out = t.out;
            }
        }
    }
    double startTolvo = median(samples[count * 4].cpu), startTcl = median(samples[count * 4 + 1].cpu);
    double memStart = median(samples[count * 4].rss);
    std::printf("%d rounds, medians; start-up: tolvo %.3f s, tclsh %.3f s (CPU); tolvo %.1f MiB, tclsh %.1f MiB\n",
                rounds, startTolvo, startTcl, memStart, median(samples[count * 4 + 1].rss));
    std::printf("%-38s %9s %9s %7s %7s %8s %8s %15s\n", "workload (10n)", "tolvo s", "tclsh s", "ratio", "wall",
                "growth", "tcl grw", "MiB +n / +10n");
    int failures = 0;
    for (size_t w = 0; w < count; ++w) {
        const Samples& ts = samples[w * 4];
        const Samples& cs = samples[w * 4 + 1];
        const Samples& tb = samples[w * 4 + 2];
        const Samples& cb = samples[w * 4 + 3];
        double tBig = median(tb.cpu), cBig = median(cb.cpu);
        double growth = (tBig - startTolvo) / std::max(1e-3, median(ts.cpu) - startTolvo);
        double tclGrowth = (cBig - startTcl) / std::max(1e-3, median(cs.cpu) - startTcl);
        bool same = ts.out == cs.out && tb.out == cb.out && !tb.out.empty();
        if (!same) ++failures;
        char growths[32] = "       -        -";
        if (chosen[w].scales) std::snprintf(growths, sizeof growths, "%8.1f %8.1f", growth, tclGrowth);
        char memory[32];
        std::snprintf(memory, sizeof memory, "%7.1f %7.1f", median(ts.rss) - memStart, median(tb.rss) - memStart);
        std::printf("%-38s %9.3f %9.3f %7.2f %7.2f %s %s%s\n", chosen[w].name, tBig, cBig, tBig / cBig,
                    median(tb.wall) / median(cb.wall), growths, memory,
                    same ? "" : ("  OUTPUTS DIFFER: " + tb.out + " / " + cb.out).c_str());
    }
    for (const Samples& s : samples) unlink(s.path.c_str());
    unlink(outPath.c_str());
    rmdir(dir.c_str());
    return failures ? 1 : 0;
}
