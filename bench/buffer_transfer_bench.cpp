// Buffer and transfer built-in benchmark: reads/writes in 64 KiB packets, fileread/filewrite of a 64 MiB file on
// the virtual drive, and fill, copy and compare over a whole 8 MiB buffer, each beside memcpy/memcmp (or memset)
// of the same size timed in the same run.
//
// Prints MB/s for each and the ratio to its peer. Not a test: run it by hand.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "devcmds/devcmds.h"
#include "platform/platform.h"
#include "state/shell_state.h"

namespace {

constexpr int kBufferSize = 8 * 1024 * 1024;
constexpr long long kFileSize = 64LL * 1024 * 1024;
constexpr double kMinSeconds = 0.5;

// Runs `work` (moving `bytes` each time) until at least kMinSeconds have passed; MB/s.
double megabytesPerSecond(long long bytes, const std::function<void()>& work) {
    int runs = 0;
    const auto start = std::chrono::steady_clock::now();
    double seconds = 0;
    do {
        work();
        ++runs;
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (seconds < kMinSeconds);
    return static_cast<double>(bytes) * runs / 1e6 / seconds;
}

void report(const char* what, double rate, const char* peerName, double peer) {
    std::printf("%-34s %9.1f MB/s   %-22s %9.1f MB/s   ratio %.3f\n", what, rate, peerName, peer, rate / peer);
}

// Runs a statement as a script would: through the interpreter, with the device tables registered.
void run(const std::string& statement) { pInterp->evaluate(DataVar(statement.c_str()), false); }

}  // namespace

int main() {
    std::vector<unsigned char> memory(2 * static_cast<std::size_t>(kBufferSize));
    buffSize = kBufferSize;
    ibuffer = memory.data();
    obuffer = memory.data() + kBufferSize;
    ibuf.Init(ibuffer, kBufferSize);
    obuf.Init(obuffer, kBufferSize);
    std::string error;
    if (!platform::configureDevices("virtual", &error) || !cmd.InitIntf(0) || tap->adapters.empty() ||
        tap->adapters[0].units.empty()) {
        std::printf("no virtual drive: %s\n", error.c_str());
        return 1;
    }
    Zarn za;
    za.AddFunctions(tolvopers);
    za.AddVariables(vars);
    za.AddConstants(cons);
    pInterp = &za;
    const Unit& first = tap->adapters[0].units[0];
    tap->SetDevice(first.ha, first.target, 0);
    scripting = true;  // the transfers then print nothing
    autoshow = 0;
    gPacketSize = 32;  // 32 blocks of 2048 bytes: 64 KiB packets
    gBlockSize = 2048;

    std::vector<unsigned char> scratch(kBufferSize);
    const auto memcpyRate = [&](long long bytes) {
        return megabytesPerSecond(bytes, [&] {
            for (long long done = 0; done < bytes; done += kBufferSize) std::memcpy(scratch.data(), obuf.base, kBufferSize);
        });
    };
    const long long blocks = kBufferSize / 2048;

    const double peer = memcpyRate(kBufferSize);
    report("reads 64 KiB packets (8 MiB)", megabytesPerSecond(kBufferSize, [&] { run("reads(0, " + std::to_string(blocks) + ");"); }),
           "memcpy 8 MiB", peer);
    report("writes 64 KiB packets (8 MiB)", megabytesPerSecond(kBufferSize, [&] { run("writes(0, " + std::to_string(blocks) + ");"); }),
           "memcpy 8 MiB", peer);

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tolvo-bench";
    std::filesystem::create_directories(folder);
    const std::string source = (folder / "source.bin").string();
    const std::string copy = (folder / "copy.bin").string();
    {
        std::vector<unsigned char> bytes(kFileSize);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + (i >> 12));
        std::FILE* f = std::fopen(source.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const double filePeer = memcpyRate(kFileSize);
    report("filewrite 64 MiB", megabytesPerSecond(kFileSize, [&] { run("filewrite(\"" + source + "\", 0);"); }),
           "memcpy 64 MiB", filePeer);
    report("fileread 64 MiB",
           megabytesPerSecond(kFileSize, [&] { run("fileread(\"" + copy + "\", 0, " + std::to_string(kFileSize) + ");"); }), "memcpy 64 MiB",
           filePeer);
    std::filesystem::remove_all(folder);

    report("fillwt(value) over 8 MiB", megabytesPerSecond(kBufferSize, [&] { run("fillwt(90);"); }),
           "memset 8 MiB", megabytesPerSecond(kBufferSize, [&] { std::memset(obuf.base, 0x5A, kBufferSize); }));
    report("fillwt(value, 1) over 8 MiB", megabytesPerSecond(kBufferSize, [&] { run("fillwt(1, 1);"); }),
           "memcpy 8 MiB", peer);
    report("copy over 8 MiB", megabytesPerSecond(kBufferSize, [&] { run("copy(" + std::to_string(kBufferSize) + ");"); }),
           "memcpy 8 MiB", peer);
    std::memcpy(ibuf.base, obuf.base, kBufferSize);
    int sink = 0;
    report("compare over 8 MiB", megabytesPerSecond(kBufferSize, [&] { run("compare(" + std::to_string(kBufferSize) + ");"); }),
           "memcmp 8 MiB",
           megabytesPerSecond(kBufferSize, [&] { sink += std::memcmp(ibuf.base, obuf.base, kBufferSize); }));
    return sink == 0 ? 0 : 2;
}
