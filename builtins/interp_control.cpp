// Interpreter control and shell commands: die, exit and quit, the exit code, evaluating texts, calling
// script files, the user path, the environment, shell commands with and without captured output.
#include "builtins/system_builtins.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "builtins/value_args.h"
#include "interp/zarn.h"
#include "state/shell_state.h"

namespace arg = builtins::arg;

namespace {

// Drops each CR that stands before a LF, so output of Windows programs reads the same.
void dropCrBeforeLf(std::string& text) {
    std::size_t w = 0;
    for (std::size_t r = 0; r < text.size(); ++r) {
        if (text[r] == '\r' && r + 1 < text.size() && text[r + 1] == '\n') continue;
        text[w++] = text[r];
    }
    text.resize(w);
}

// Makes the private file that takes a shell command's output, readable and writable by the user alone, in the
// temporary directory (TMPDIR when it is an absolute path, else /tmp), never in the current directory. Its
// descriptor, closed on exec, or -1 when no such file can be made; the file's absolute path in `path`.
int makeCaptureFile(std::string& path) {
    const char* tmp = std::getenv("TMPDIR");
    for (const char* dir : {tmp != nullptr && tmp[0] == '/' ? tmp : nullptr, "/tmp"}) {
        if (dir == nullptr) continue;
        path = std::string(dir) + "/tolvo-syscall-XXXXXX";
        const int fd = ::mkstemp(path.data());
        if (fd < 0) continue;
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        return fd;
    }
    return -1;
}

// The text as one word of a shell command line: in single quotes, each quote in it closed, escaped and reopened.
std::string shellQuoted(std::string const& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

Variant bi_die(Stak* argp, int) {
    Stak& args = *argp;
    std::string message;
    int code = 0;
    for (std::size_t i = 0; i < args.size() && i < 2; ++i) {
        if (!arg::isScalar(args[i])) continue;
        DataVar const& value = arg::scalar(args[i]);
        if (value.type == DT_STRING)
            message = arg::text(args[i]);
        else if (value.type == DT_INT)
            code = arg::int32(args[i]);
    }
    if (message.empty()) message = std::to_string(code);
    pInterp->exitCode = code;
    pInterp->exitCodeGiven = true;
    if (scripting) throw ZaExitException(Strng(message.c_str()));
    CloseApp();
    return Variant(0);
}

Variant bi_errcode(Stak*, int) { return Variant(pInterp->exitCode); }

Variant bi_eval(Stak* argp, int) {
    Stak& args = *argp;
    DataVar text = arg::string(arg::text(args[0]));
    return pInterp->evaluate(text, false);
}

Variant bi_call(Stak* argp, int) {
    Stak& args = *argp;
    std::string name = arg::text(args[0]);
    std::vector<DataVar> scriptArgs;
    for (std::size_t i = 1; i < args.size(); ++i) scriptArgs.push_back(arg::scalar(args[i]));
    DataVar found;
    DataVar wanted = arg::string(name);
    if (!pInterp->FindScript(found, wanted)) arg::fail("script not found");
    ScriptRunScope calledScript;
    pInterp->args = scriptArgs;
    (void)pInterp->interpret(found, SI_SCRIPT);
    return Variant(0);
}

Variant bi_setpath(Stak* argp, int) {
    Stak& args = *argp;
    pInterp->userPath = arg::string(arg::text(args[0]));
    return Variant(0);
}

Variant bi_getpath(Stak*, int) { return Variant(pInterp->userPath); }

Variant bi_getenv(Stak* argp, int) {
    Stak& args = *argp;
    std::string name = arg::text(args[0]);
    const char* value = std::getenv(name.c_str());
    return Variant(value != nullptr ? value : "Environment variable not found");
}

Variant bi_system(Stak* argp, int) {
    Stak& args = *argp;
    std::string command = arg::text(args[0]);
    std::fflush(nullptr);
    int status = std::system(command.c_str());
    if (status == -1) return Variant(-1);
    if (WIFEXITED(status)) return Variant(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return Variant(128 + WTERMSIG(status));
    return Variant(-1);
}

Variant bi_syscall(Stak* argp, int) {
    Stak& args = *argp;
    std::string command = arg::text(args[0]);
    return Variant(syscall(command.c_str()));
}

DataVar syscall(const char* command) {
    std::fflush(nullptr);
    std::string path;
    const int fd = makeCaptureFile(path);
    if (fd < 0) return arg::string("no output");
    // The command's standard output goes to the capture file by the shell's redirection, so what is captured is
    // what such a command line captures: the output of the command the redirection applies to.
    const std::string line = std::string(command) + " > " + shellQuoted(path);
    (void)std::system(line.c_str());
    std::string output;
    char chunk[4096];
    ssize_t got;
    while ((got = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(output.size()))) > 0)
        output.append(chunk, static_cast<std::size_t>(got));
    ::close(fd);
    (void)::unlink(path.c_str());
    dropCrBeforeLf(output);
    return arg::string(output);
}

Variant bi_dump(Stak*, int) {
    DumpSymbols();
    return Variant("");
}

Variant bi_TEST(Stak*, int) {
    ListVar list;
    DataVar first("abcdefg");
    DataVar second(" hijklmn");
    DataVar third(55);
    list.push(first);
    list.push(second);
    list.push(third);
    list(2).incdec(1);
    list(2).incdec(-1);
    list(2).incdec(1);
    list(2).incdec(-1);
    return Variant(list(2));
}
