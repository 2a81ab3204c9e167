// Program start-up (buffers, options, the device at start, the data directory, registration, banner, the run),
// the fatal-exit routines and the user-break poll that the interpreter runs before every token.
#include "shell/shell.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "devcmds/devcmds.h"
#include "device/device.h"
#include "gen/display.h"
#include "platform/platform.h"
#include "values/fileaccess.h"
#include "shell/options.h"

bool HaltApp = false;
const WindowSystem* windowSystem = nullptr;
MyApp theApp;
int mode = kInteractive;
unsigned char* ba = nullptr;
int nAppExitCode = 0;

namespace {

constexpr std::size_t kBlock = 16u << 20;  // 16 MiB for both buffers
constexpr std::size_t kFallbackBlock = 8u << 20;
constexpr int kEsc = 27;
constexpr int kPollEvery = 10;  // tokens from one user-break poll of the interpreter to the next
// The window system gets its events at most this long after the last time: often enough for ESC and repainting,
// seldom enough that the log is laid out again only a few dozen times a second while a script writes to it.
constexpr auto kYieldInterval = std::chrono::milliseconds(25);
std::chrono::steady_clock::time_point nextYield;  // the first poll yields

// Both data buffers in one block, halves of 8 MiB, or 4 MiB when 16 MiB cannot be had. The block comes zeroed from
// calloc, so start-up touches none of its pages.
void allocateBuffers() {
    std::size_t size = kBlock;
    ba = static_cast<unsigned char*>(std::calloc(size, 1));
    if (ba == nullptr) {
        size = kFallbackBlock;
        ba = static_cast<unsigned char*>(std::calloc(size, 1));
    }
    if (ba == nullptr) bail("Could not allocate RAM for read/write buffers.");
    buffSize = static_cast<int>(size / 2);
    ibuffer = ba;
    obuffer = ba + buffSize;
    ibuf.InitZeroed(ibuffer, buffSize);
    obuf.InitZeroed(obuffer, buffSize);
}

// The directory of the executable, with '/' separators and a trailing '/'; the current directory when the
// executable cannot be found.
std::string executableDirectory() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::string dir = ec ? std::string(".") : exe.parent_path().string();
    for (char& c : dir)
        if (c == '\\') c = '/';
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// What the options asked for.
struct Options {
    int preference = kPreferPassThrough;
    bool replaceFunctions = false;  // -o
    std::string statement;          // -e
    std::string script;             // -f
    int firstOperand = 1;
};

// Reads the options and applies each as it is read. False when start-up ends (-v, an unknown letter); the
// errors of -e and -f end the process through bail.
bool readOptions(MyApp& app, int argc, char** argv, Options& options) {
    OptionScanner scanner;
    scanner.SetOpts("acvoqe:f:");
    for (int letter; (letter = scanner.ProcessOpts(argc, argv)) != 0;) {
        switch (letter) {
            case 'a':
                options.preference = kPreferAspi;
                break;
            case 'c':
                app.consoleMode = true;
                autoshow = 2;
                break;
            case 'e':
                if (mode == kRunScript) bail("Cannot specify both -e and -f");
                mode = kRunStatement;
                options.statement = scanner.optarg;
                if (options.statement.empty()) bail("Need line to execute");
                app.quiet = true;
                break;
            case 'f':
                if (mode == kRunStatement) bail("Cannot specify both -e and -f");
                mode = kRunScript;
                options.script = scanner.optarg;
                if (options.script.empty()) bail("Need script name to run");
                app.quiet = true;
                break;
            case 'o':
                options.replaceFunctions = true;
                break;
            case 'q':
                app.quiet = true;
                break;
            case 'v':
                display("Version %s  --  %s\n", progRev.scalar()->getstr(), __DATE__);
                display("Tolvo SCSI/ATAPI device exerciser, console build for Linux\n");
                return false;
            default:
                display("Unknown option: %c\n", scanner.letter());
                return false;
        }
    }
    options.firstOperand = scanner.argnum;
    return true;
}

// Selects the target of the first unit on the first adapter that has units, LUN 0, with the block size of its
// device type. False when no adapter has one; selected tells whether the unit could be selected after the rescan.
bool selectFirstDevice(int& adapter, int& target, bool& selected) {
    for (std::size_t a = 0; a < tap->adapters.size(); ++a) {
        if (tap->adapters[a].units.empty()) continue;
        adapter = static_cast<int>(a);
        target = tap->adapters[a].units.front().target;
        tap->ScanAll();
        selected = tap->SetDevice(adapter, target, 0);
        if (selected) setBlockSizeForUnit();
        return true;
    }
    return false;
}

// The user-command table at start holds the commands of the command-list file, when there is one.
void loadUserCommands() {
    cmdfile = DataVar((dataDir.getstr() + std::string("commandset")).c_str());
    cmdhash = HashVar();
    try {
        LoadCommandFile(false);
    } catch (const ui_error&) {
        // The reason was written where it was raised; the table keeps what was read.
    } catch (const VarTypeException& e) {
        display("\n%s\n", e.message);
    }
}

void registerTables(Zarn& za, bool consoleMode, bool windowMode) {
    za.AddFunctions(localfns);
    if (consoleMode)
        za.AddFunctions(uifuncs);
    else if (windowSystem != nullptr && windowSystem->dialogFunctions != nullptr)
        za.AddFunctions(windowSystem->dialogFunctions);
    za.AddBuiltIns();
    // Registered after the general built-ins, so that getch reads the console window's entry.
    if (windowMode) za.AddFunctions(windowInputFunctions);
    za.AddFunctions(tolvopers);
    za.AddVariables(localvars);
    za.AddVariables(vars);
    za.AddConstants(cons);
}

// The device line names the selected unit only when it was selected: a unit that vanished at the rescan is not.
void printBanner(int adapter, int target, bool selected) {
    display("Tolvo exerciser program: Rev. %s", progRev.scalar()->getstr());
    display("\n");
    display("Read buffer has %d bytes\n", ibuf.size);
    display("Write buffer is %d bytes\n", obuf.size);
    for (HostAdapter& host : tap->adapters) {
        tap->HaPrint(&host);
        for (const Unit& unit : host.units) unit.Print();
    }
    display("\n");
    if (selected) display(" Device set to %d, %d, %d\n", adapter, target, 0);
}

// Runs the statement, the script or the console loop. Whatever escapes the run is reported here, never an abort;
// an interface error was reported where it was raised.
void run(Zarn& za, const Options& options) {
    scripting = false;
    try {
        if (mode == kRunStatement) {
            scripting = true;
            za.evaluate(DataVar(options.statement.c_str()), false);
        } else if (mode == kRunScript) {
            scripting = true;
            za.interpret(DataVar(options.script.c_str()), SI_SCRIPT);
        } else {
            interact();
        }
    } catch (...) {
        reportEscapedException();
    }
}

// The unit selected at start.
struct FirstUnit {
    int adapter = 0;
    int target = 0;
    bool selected = false;
};

// The device interface and the first unit; false, with the reason written, when there is no device access. A
// device list that cannot be read ends start-up before any device is opened.
bool openDevices(const Options& options, FirstUnit& first) {
    if (const std::string& problem = platform::deviceSetError(); !problem.empty())
        bail(("TOLVO_DEVICES: " + problem).c_str());
    if (!cmd.InitIntf(options.preference)) {
        display("\nCould not construct Interface to device.");
        return false;
    }
    lastcdb.refer(&tap->lastCdb);
    if (!selectFirstDevice(first.adapter, first.target, first.selected)) {
        display("\nDevice access not available.\n");
        return false;
    }
    return true;
}

// Window mode is the default; without a display the program runs in console mode instead. True when the window
// system has started.
bool startWindowMode(MyApp& app, const char* programName) {
    if (mode != kInteractive || app.consoleMode) return false;
    if (windowSystem != nullptr && windowSystem->start(programName)) return true;
    std::fputs("No window system: running in console mode (-c)\n", stderr);
    app.consoleMode = true;
    autoshow = 2;
    return false;
}

// The interpreter with the run's arguments, its script search path and the tables of the mode.
void setUpInterpreter(Zarn& za, std::vector<DataVar> arguments, const Options& options, bool consoleMode,
                      bool windowMode) {
    pInterp = &za;
    za.args = std::move(arguments);
    za.ext = ".zs";
    za.searchPath = DataVar((dataDir.getstr() + std::string("scripts")).c_str());
    // At a console ZPATH, when set, is the search path from the start, so that a line typed before any script ran
    // finds a script on it; a script run reads it again (Zarn::interpret).
    if (const char* zpath = std::getenv("ZPATH"); zpath != nullptr && mode == kInteractive) za.searchPath = zpath;
    registerTables(za, consoleMode, windowMode);
    za.option = options.replaceFunctions;

    logger = consoleMode ? new Logger(nullptr) : nullptr;
    bDone = false;
    scripting = false;
}

// The interpreter polls for a user break every few tokens. A device request waits in slices, polling for a
// break, only where one can come: from the windows (which also need their events handled meanwhile) or from Esc
// at a terminal. Elsewhere it is sent and answered in one step.
void setUpBreakPolls(bool consoleMode, bool windowMode) {
    interp::userBreakHook = CheckUserBreak;
    interp::userBreakInterval = kPollEvery;
    const bool breakPossible = windowMode || (consoleMode && platform::stdinIsTerminal());
    device::userBreakHook = breakPossible ? CheckUserBreak : nullptr;
    // So does an open that waits for the other end of a FIFO.
    peerWaitHook = breakPossible ? CheckUserBreak : nullptr;
}

}  // namespace

void quit(int code) {
    // exit would flush the script files still open without a word: they are closed first, as at a normal end.
    if (pInterp != nullptr && !pInterp->closeFiles() && code == 0) code = interp::kFatalExitCode;
    std::fputs("  Exiting...\n", stdout);
    std::fflush(stdout);
    std::exit(code);
}

// Without windows there is no message box: the message always goes to standard output and the process ends.
int bail(const char* message) {
    std::printf("%s\n", message ? message : "");
    quit(1);
}

bool CheckUserBreak() {
    if (theApp.consoleMode && platform::keyHit()) {
        // An extended key's second code is read by the next poll and dropped there.
        if (platform::getKey() == kEsc) {
            // What was typed while the script ran is swallowed too, also what came just after the ESC: the next
            // prompt starts from an empty line.
            platform::discardTypedKeys();
            return true;
        }
    }
    if (windowing && windowSystem != nullptr && std::chrono::steady_clock::now() >= nextYield) {
        windowSystem->yield();
        nextYield = std::chrono::steady_clock::now() + kYieldInterval;
    }
    const bool halt = HaltApp;
    HaltApp = false;
    return halt;
}

bool MyApp::OnInit(int argc, char** argv, Zarn& za) {
    quiet = false;
    consoleMode = false;
    mode = kInteractive;
    // A script's write to a FIFO whose reader went, or a save or the command log there, fails as a write; only
    // standard output and standard error losing their reader end the program.
    platform::takeBrokenPipesAsWriteErrors();
    allocateBuffers();

    windowing = false;
    Options options;
    if (!readOptions(*this, argc, argv, options)) return false;
    FirstUnit first;
    if (!openDevices(options, first)) return false;

    dataDir = Strng(executableDirectory().c_str());
    std::vector<DataVar> arguments;
    if (mode == kRunScript) arguments.emplace_back(options.script.c_str());
    for (int k = options.firstOperand; k < argc; ++k) arguments.emplace_back(argv[k]);
    loadUserCommands();

    const bool windowMode = startWindowMode(*this, argc > 0 ? argv[0] : "tolvo");
    setUpInterpreter(za, std::move(arguments), options, consoleMode, windowMode);
    setUpBreakPolls(consoleMode, windowMode);

    // In window mode the console window comes first, so that the banner is written into its log. The program
    // leaves the terminal it was started from: nothing it runs waits for a key there behind the windows.
    if (windowMode) {
        platform::detachFromTerminal();
        windowKeyReader = windowSystem->readKey;
        windowSystem->openWindows();
    }
    if (!quiet) printBanner(first.adapter, first.target, first.selected);
    if (windowMode) {
        windowSystem->run();
    } else {
        run(za, options);
        if (windowSystem != nullptr) windowSystem->finish();
    }

    delete logger;
    logger = nullptr;
    return windowMode;
}
