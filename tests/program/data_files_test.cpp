// The data directory's files as a new user meets them on the virtual drive: the shipped command table sends the
// commands its comments name, the view scripts decode what their commands read, the example scripts run to
// their end, help finds the shipped tips, and the build copies the files without overwriting the user's.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/program.h"
#include "support/temp_dir.h"

using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::runProgram;

namespace {

namespace fs = std::filesystem;

const std::string kData = TOLVO_DATA_DIR;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// One entry of the shipped command table, read the way the loader reads it.
struct Entry {
    std::string name;
    std::vector<std::string> elements;
    int parameters = 0;
    std::string comment;
};

std::vector<Entry> commandTable() {
    std::vector<Entry> entries;
    for (const std::string& line : lines(readFile(kData + "/commandset"))) {
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        Entry entry;
        entry.name = trimmed(line.substr(0, first));
        if (second == std::string::npos || entry.name.empty() || entry.name.find("//") != std::string::npos)
            continue;
        std::istringstream elements(line.substr(first + 1, second - first - 1));
        std::set<char> letters;
        for (std::string element; std::getline(elements, element, ',');) {
            entry.elements.push_back(trimmed(element));
            const char c = entry.elements.back().empty() ? '\0' : entry.elements.back()[0];
            if (std::isalpha(static_cast<unsigned char>(c))) letters.insert(static_cast<char>(std::tolower(c)));
        }
        entry.parameters = static_cast<int>(letters.size());
        const std::string rest = line.substr(second + 1);
        if (const auto slashes = rest.find("//"); slashes != std::string::npos)
            entry.comment = trimmed(rest.substr(slashes + 2));
        entries.push_back(entry);
    }
    return entries;
}

// The commands the table must offer, as their comments name them: the operation code and CDB length the
// standards give them, a medium on which each succeeds, and the parameter words to type (the first as many as
// an entry has parameters).
struct Command {
    const char* name;
    int opcode;
    int cdbLength;
    const char* profile;
    const char* arguments;
    const char* before;    // what the medium needs first
    bool addressed;        // an LBA in bytes 2 to 5, the first argument
    bool changesMedium;
};

const Command kCommands[] = {
    {"TEST UNIT READY", 0x00, 6, "dvdram", "", "", false, false},
    {"INQUIRY VPD", 0x12, 6, "dvdram", "0x80", "", false, false},
    {"INQUIRY", 0x12, 6, "dvdram", "", "", false, false},
    {"REQUEST SENSE", 0x03, 6, "dvdram", "", "", false, false},
    {"READ CAPACITY", 0x25, 10, "dvdram", "", "", false, false},
    {"READ(10)", 0x28, 10, "dvdram", "16", "", true, false},
    {"READ(12)", 0xA8, 12, "dvdram", "16", "", true, false},
    {"WRITE(10)", 0x2A, 10, "dvdram", "16", "", true, true},
    {"VERIFY(10)", 0x2F, 10, "dvdram", "16", "", true, false},
    {"SYNCHRONIZE CACHE", 0x35, 10, "dvdram", "", "", false, false},
    {"MODE SENSE(10)", 0x5A, 10, "dvdram", "", "", false, false},
    // A CD-RW holding a closed session answers every format: TOC, session, full TOC, PMA and ATIP.
    {"READ TOC/PMA/ATIP", 0x43, 10, "cdrw", "", "", false, false},
    {"READ DISC INFORMATION", 0x51, 10, "dvdram", "", "", false, false},
    {"READ TRACK INFORMATION", 0x52, 10, "dvdram", "1", "", false, false},
    {"GET CONFIGURATION", 0x46, 10, "dvdram", "1", "", false, false},
    {"GET EVENT STATUS NOTIFICATION", 0x4A, 10, "dvdram", "", "", false, false},
    {"MECHANISM STATUS", 0xBD, 12, "dvdram", "", "", false, false},
    {"START STOP UNIT", 0x1B, 6, "dvdram", "", "", false, false},
    {"PREVENT ALLOW MEDIUM REMOVAL", 0x1E, 6, "dvdram", "", "", false, false},
    {"READ BUFFER CAPACITY", 0x5C, 10, "dvdram", "", "", false, false},
    {"BLANK", 0xA1, 12, "cdrw", "1", "", false, true},
    // A track is closed once something was written into it.
    {"CLOSE TRACK/SESSION", 0x5B, 10, "cdr", "1 1", "write(0, 1)", false, true},
};

// The command an entry's comment names: the longest name at its start.
const Command* namedCommand(const Entry& entry) {
    const Command* found = nullptr;
    for (const Command& command : kCommands) {
        const std::string name = command.name;
        if (entry.comment.compare(0, name.size(), name) == 0 && (!found || name.size() > std::strlen(found->name)))
            found = &command;
    }
    return found;
}

std::string firstWords(const std::string& text, int count) {
    std::istringstream in(text);
    std::string result;
    for (std::string word; count > 0 && in >> word; --count) result += " " + word;
    return result;
}

std::vector<int> numbers(const std::string& text) {
    std::vector<int> result;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) result.push_back(std::stoi(item));
    return result;
}

// The number after a word of the comment ("page 2A" in hexadecimal, "format 3" in decimal); -1 without one.
int numberAfter(const std::string& comment, const std::string& word, int base) {
    const auto at = comment.find(word + " ");
    if (at == std::string::npos) return -1;
    return std::stoi(comment.substr(at + word.size() + 1), nullptr, base);
}

// The form the comment names, checked in the CDB sent; a message for each difference.
std::string formFaults(const Entry& entry, const std::vector<int>& cdb) {
    struct Form {
        const char* word;
        int byte, mask, value;
    };
    const Form forms[] = {
        {"standard data", 1, 0x01, 0x00}, {"VPD", 1, 0x01, 0x01},    {"MSF form", 1, 0x02, 0x02},
        {"LBA form", 1, 0x02, 0x00},      {"eject", 4, 0x03, 0x02}, {"load", 4, 0x03, 0x03},
        {"prevent", 4, 0x03, 0x01},       {"allow", 4, 0x03, 0x00}, {"polled", 1, 0x01, 0x01},
        {"current features", 1, 0x03, 0x01}, {"one feature", 1, 0x03, 0x02},
    };
    std::string faults;
    for (const Form& form : forms) {
        if (entry.comment.find(form.word) != std::string::npos && (cdb[form.byte] & form.mask) != form.value)
            faults += std::string(" not ") + form.word + ";";
    }
    if (const int page = numberAfter(entry.comment, "MODE SENSE(10) page", 16); page >= 0 && (cdb[2] & 0x3F) != page)
        faults += " not page " + std::to_string(page) + ";";
    if (const int format = numberAfter(entry.comment, "format", 10); format >= 0 && (cdb[2] & 0x0F) != format)
        faults += " not format " + std::to_string(format) + ";";
    return faults;
}

// Runs the program in the console on the drive given with the input, and returns what it printed.
ProgramRun console(const std::string& devices, const std::string& input, const std::string& workDir = "") {
    ProgramOptions options;
    options.env = {{"TOLVO_DEVICES", devices}};
    options.unsetEnv = {"ZPATH"};
    options.input = input;
    options.workDir = workDir;
    return runProgram({"-cq"}, options);
}

// A copy of the executable in a folder of its own, which is then its data directory.
class ProgramCopy {
public:
    ProgramCopy() : exe_(dir_.file("tolvo")) {
        fs::copy_file(testsupport::programPath(), exe_);
        if (const char* path = std::getenv("TOLVO_EXE_OVERRIDE")) saved_ = path;
        setenv("TOLVO_EXE_OVERRIDE", exe_.c_str(), 1);
    }
    ~ProgramCopy() {
        if (saved_.empty())
            unsetenv("TOLVO_EXE_OVERRIDE");
        else
            setenv("TOLVO_EXE_OVERRIDE", saved_.c_str(), 1);
    }
    const testsupport::TempDir& dir() const { return dir_; }

private:
    testsupport::TempDir dir_;
    std::string exe_;
    std::string saved_;
};

}  // namespace

TEST(ShippedCommandTable, EveryEntrySendsTheCommandItsCommentNames) {
    const std::vector<Entry> entries = commandTable();
    ASSERT_FALSE(entries.empty());
    std::map<std::string, std::string> inputs;  // by profile
    std::map<std::string, std::vector<const Entry*>> ran;
    std::set<std::string> named;
    for (const Entry& entry : entries) {
        const Command* command = namedCommand(entry);
        if (command == nullptr) {
            ADD_FAILURE() << entry.name << ": the comment \"" << entry.comment << "\" names no known command";
            continue;
        }
        named.insert(command->name);
        std::string& input = inputs[command->profile];
        if (input.empty()) input = "autoshow = 0\nFS = \",\"\nloadcmds(\"" + kData + "/commandset\")\n";
        // The medium back in and unlocked, and a TEST UNIT READY, so that lastcdb shows whether the entry sent.
        if (*command->before) input += std::string(command->before) + "\n";
        input += "allow(); start(); tur()\n" + entry.name + firstWords(command->arguments, entry.parameters) +
                 "\nprintln(\"@\", cmdstat(), \":\", lastcdb)\n";
        ran[command->profile].push_back(&entry);
    }
    for (const Command& command : kCommands)
        EXPECT_TRUE(named.count(command.name)) << "no entry sends " << command.name;

    for (const auto& [profile, input] : inputs) {
        const ProgramRun run = console("virtual:" + profile, input);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::string> answers;
        for (const std::string& line : lines(run.out))
            if (line.rfind("@", 0) == 0) answers.push_back(line.substr(1));
        ASSERT_EQ(answers.size(), ran[profile].size()) << run.out;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            const Entry& entry = *ran[profile][i];
            const Command& command = *namedCommand(entry);
            const auto colon = answers[i].find(':');
            const std::vector<int> cdb = numbers(answers[i].substr(colon + 1));
            SCOPED_TRACE(entry.name + " on " + profile + ": " + answers[i]);
            EXPECT_EQ(answers[i].substr(0, colon), "0") << "the command failed";
            ASSERT_EQ(static_cast<int>(cdb.size()), command.cdbLength);
            EXPECT_EQ(cdb[0], command.opcode);
            if (command.addressed) EXPECT_EQ((cdb[2] << 24) | (cdb[3] << 16) | (cdb[4] << 8) | cdb[5], 16);
            EXPECT_EQ(formFaults(entry, cdb), "");
        }
    }
}

// Each name is a command-style name with its CDB length; no name hides a keyword, a built-in or a shipped
// script (at the console a user command's name wins over them), and what changes the medium asks first.
TEST(ShippedCommandTable, NamesAreFreeAndMediumChangesTakeParameters) {
    const std::vector<Entry> entries = commandTable();
    ProgramCopy program;
    fs::copy(kData + "/scripts", program.dir().file("scripts"));
    std::string statements;
    for (const Entry& entry : entries) {
        const auto digits = entry.name.find_first_of("0123456789");
        EXPECT_NE(digits, 0u) << entry.name;
        EXPECT_EQ(entry.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz", 0), digits) << entry.name;
        EXPECT_EQ(entry.name.substr(digits), std::to_string(entry.elements.size())) << entry.name;
        if (const Command* command = namedCommand(entry); command && command->changesMedium)
            EXPECT_GE(entry.parameters, 1) << entry.name;
        statements += "eval(\"" + entry.name + ";\");";
    }
    ProgramOptions options;
    options.unsetEnv = {"ZPATH"};
    const ProgramRun run = runProgram({"-e", statements}, options);
    for (const Entry& entry : entries)
        EXPECT_NE(run.out.find("Undeclared identifier " + entry.name + " "), std::string::npos) << entry.name;
}

// Each view script decodes what its command read, with no error.
TEST(ShippedViews, EachDecodesTheDataOfItsCommand) {
    struct View {
        const char* file;
        const char* profile;
        const char* command;
        std::vector<std::string> shown;
    };
    const View views[] = {
        {"inquiry.view", "dvdram", "inq()",
         {"0x05, CD/DVD device", "removable medium        yes", "\"TOLVO\"", "\"VIRTUAL RECORDER\"", "\"1.00\""}},
        {"capacity.view", "dvdram", "rdcap()", {"2295103 (0x23053f)", "2048 bytes", "4700372992 bytes"}},
        {"toc.view", "cdrom", "rdtoc()",
         {"4 descriptors", "1 to 3", "1      0x4    data   0\n", "3      0x0    audio  16650\n",
          "lead-out   0x0    audio  21150\n"}},
        {"sense.view", "dvdram", "eject(); rs()", {"0x70, current error", "0x2 NOT READY", "3a/02"}},
        {"modepage.view", "dvdram", "msns(1)",
         {"Mode page 0x01, read/write error recovery", "page length            10",
          " 01 0a 00 05 00 00 00 00 05 00 00 00\n"}},
    };
    std::set<std::string> tested;
    for (const View& view : views) {
        tested.insert(view.file);
        const ProgramRun run = console(std::string("virtual:") + view.profile,
                                       std::string("autoshow = 0\n") + view.command + "\n" + kData + "/views/" +
                                           view.file + "\n");
        EXPECT_EQ(run.out.find("***"), std::string::npos) << view.file << ":\n" << run.out;
        EXPECT_EQ(run.out.find(", line "), std::string::npos) << view.file << ":\n" << run.out;
        for (const std::string& text : view.shown)
            EXPECT_NE(run.out.find(text), std::string::npos) << view.file << " lacks \"" << text << "\":\n" << run.out;
    }
    for (const auto& file : fs::directory_iterator(kData + "/views"))
        EXPECT_TRUE(tested.count(file.path().filename().string())) << file.path() << " is not run here";
}

// Each example script runs to its end, with its exit code; the paths that refuse to start write nothing. Its
// arguments come as words from -f, and as numbers or texts from a statement (as a line with words typed into the
// console window runs it); a word that is no number is refused.
TEST(ShippedScripts, RunToTheirEnd) {
    testsupport::TempDir dir;
    dir.write("disc.iso", std::string(100 * 2048, 'd'));
    struct Run {
        const char* devices;
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> shown;
        const char* option = "-f";
    };
    const std::string image = "virtual:cdrom:" + dir.file("disc.iso");
    const Run runs[] = {
        {"virtual", {"readverify", "0", "1000"}, 0,
         {"Read-verify of 1000 blocks from LBA 0, 16 blocks per read", "  100% up to LBA 999, 0 errors",
          "Read-verify done: 1000 blocks, 0 errors"}},
        {image.c_str(), {"readverify"}, 0, {"Read-verify of 100 blocks from LBA 0", "done: 100 blocks, 0 errors"}},
        {"virtual:cdrom", {"readverify", "11995", "0xa", "4"}, 1,
         {"  LBA 12000 unreadable: 5/64/00\n", "  LBA 12004 unreadable: 5/64/00\n",
          "done: 10 blocks, 5 errors", "User Break: 5 blocks unreadable"}},
        {"virtual", {"readverify", "2295100", "10"}, 2, {"nothing to read", "the medium ends at LBA 2295103"}},
        {"virtual:cdr", {"tagverify", "100"}, 0,
         {"Track 1 is open, next writable address 0", "Tagged write and verify done: 100 blocks from LBA 0"}},
        {"virtual", {"tagverify", "0x40", "16", "8"}, 0,
         {"Tagged write of 64 blocks from LBA 16, 8 blocks per packet", "done: 64 blocks from LBA 16, no differences"}},
        {"virtual:dvdram:wp", {"tagverify", "10"}, 1, {"User Break: the tagged write failed"}},
        {"virtual:cdrom", {"tagverify", "10"}, 2, {"the disc is closed"}},
        {"virtual", {"tagverify"}, 2, {"usage: tagverify count [first [packet]]"}},
        {"virtual", {"readverify 0 200;"}, 0, {"Read-verify of 200 blocks from LBA 0", "done: 200 blocks, 0 errors"},
         "-e"},
        {"virtual", {"readverify(\"0x10\", 010, \"4\");"}, 0,
         {"Read-verify of 8 blocks from LBA 16, 4 blocks per read", "done: 8 blocks, 0 errors"}, "-e"},
        {"virtual", {"tagverify 64;"}, 0, {"Tagged write of 64 blocks from LBA 0", "done: 64 blocks from LBA 0"}, "-e"},
        {"virtual", {"readverify", "12", "ten"}, 2, {"User Break: count is not a number: ten"}},
        {"virtual", {"readverify", "0x"}, 2, {"User Break: first is not a number: 0x"}},
        {"virtual", {"readverify", "0", "1", "09"}, 2, {"User Break: per-read is not a number: 09"}},
        {"virtual", {"tagverify", "64", "1.5"}, 2, {"User Break: first is not a number: 1.5"}},
        {"virtual", {"tagverify \"-\";"}, 2, {"User Break: count is not a number: -"}, "-e"},
        {"virtual:cdrom", {"features"}, 0,
         {"Current profile 0x0008 CD-ROM\n", "profile 0x0008 CD-ROM (current)\n", "0x001e CD Read",
          "0x0020 Random Writable"}},
    };
    for (const Run& run : runs) {
        ProgramOptions options;
        options.env = {{"TOLVO_DEVICES", run.devices}, {"ZPATH", kData + "/scripts"}};
        std::vector<std::string> args = {run.option};
        args.insert(args.end(), run.args.begin(), run.args.end());
        // A statement finds a script on the user path (ZPATH counts only for a file run).
        if (args[0] == "-e") args[1] = "setpath(\"" + kData + "/scripts\"); " + args[1];
        const ProgramRun result = runProgram(args, options);
        const std::string what = std::string(run.devices) + ": " + run.args[0];
        EXPECT_EQ(result.exitCode, run.exitCode) << what << ":\n" << result.out << result.err;
        EXPECT_EQ(result.out.find(", line "), std::string::npos) << what << ":\n" << result.out;
        for (const std::string& text : run.shown)
            EXPECT_NE(result.out.find(text), std::string::npos) << what << " lacks \"" << text << "\":\n" << result.out;
    }
}

// help reads the current directory's tips file first, then the data directory's, and names the file when
// neither has one.
TEST(ShippedTips, HelpFallsBackToTheDataDirectory) {
    testsupport::TempDir work;
    ProgramCopy program;
    ProgramOptions options;
    options.workDir = work.path();
    ProgramRun run = runProgram({"-e", "help();"}, options);
    EXPECT_EQ(run.out, "Cannot open tolvotips.txt\n");

    fs::copy_file(kData + "/tolvotips.txt", program.dir().file("tolvotips.txt"));
    const std::vector<std::string> tips = lines(readFile(kData + "/tolvotips.txt"));
    ASSERT_GT(tips.size(), 25u);
    std::string firstPage;
    for (std::size_t i = 0; i < 25; ++i) firstPage += tips[i] + "\n";
    const std::string prompt = "--- press a key to continue.\n";
    run = runProgram({"-e", "help();"}, options);
    EXPECT_EQ(run.out.substr(0, firstPage.size() + prompt.size()), firstPage + prompt);
    // The window's log shows them unwrapped.
    for (const std::string& line : tips) EXPECT_LE(line.size(), 78u) << line;

    work.write("tolvotips.txt", "my own tips\n");
    run = runProgram({"-e", "help();"}, options);
    EXPECT_EQ(run.out, "my own tips\n");
}

// The build puts every data file beside the executable, and copies none over a file already there.
TEST(ShippedFiles, TheBuildCopiesThemOnlyWhereMissing) {
    const fs::path beside = fs::path(testsupport::programPath()).parent_path();
    std::vector<std::string> names;
    for (const auto& file : fs::recursive_directory_iterator(kData))
        if (file.is_regular_file()) names.push_back(fs::relative(file.path(), kData).string());
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) EXPECT_TRUE(fs::exists(beside / name)) << name;

    testsupport::TempDir dir;
    dir.write("commandset", "mine : 0, 0, 0, 0, 0, 0 : n // saved by savecmds\n");
    const std::string copy = std::string("'") + TOLVO_CMAKE + "' -DSOURCE='" + kData + "' -DDESTINATION='" +
                             dir.path() + "' -P '" + TOLVO_COPY_DATA_SCRIPT + "'";
    ASSERT_EQ(std::system(copy.c_str()), 0) << copy;
    EXPECT_EQ(dir.read("commandset"), "mine : 0, 0, 0, 0, 0, 0 : n // saved by savecmds\n");
    for (const std::string& name : names)
        if (name != "commandset") EXPECT_EQ(dir.read(name), readFile(kData + "/" + name)) << name;
}
