// Device layer benchmark: TEST UNIT READY and 64 KiB READ(10) on the virtual drive through each back-end.
//
// Prints commands per second for each back-end and MB/s for the reads. Not a test: run it by hand.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "device/device.h"
#include "platform/platform.h"

namespace {

// The read loop moves kReadCount × kReadBlocks × kBlockSize = 10000 × 32 × 2048 = 655,360,000
// bytes, printed as 655.4 MB because the rate uses decimal megabytes.
constexpr int kTurCount = 100000;
constexpr int kReadCount = 10000;
constexpr int kReadBlocks = 32;  // 32 blocks of 2048 bytes: 64 KiB
constexpr int kBlockSize = 2048;

double secondsOf(const std::chrono::steady_clock::duration& d) { return std::chrono::duration<double>(d).count(); }

// Brings up the back-end chosen by `preference` and times both loops against the first unit of the
// first adapter. It returns false when no back-end or unit came up, or when any command ended with
// a nonzero targetStatus; failures are counted, not stopped on.
bool benchmark(const char* name, int preference) {
    if (!cmd.InitIntf(preference) || tap->adapters.empty() || tap->adapters[0].units.empty()) {
        std::printf("%s: no back-end or no unit\n", name);
        return false;
    }
    const Unit& first = tap->adapters[0].units[0];
    tap->SetDevice(first.ha, first.target, 0);

    int failures = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTurCount; ++i)
        if (cmd.tur().targetStatus != 0) ++failures;
    double turSeconds = secondsOf(std::chrono::steady_clock::now() - start);

    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kReadCount; ++i)
        if (cmd.read10(ibuf.data, static_cast<long>(i) * kReadBlocks, kReadBlocks, kBlockSize).targetStatus != 0) ++failures;
    double readSeconds = secondsOf(std::chrono::steady_clock::now() - start);

    double megabytes = static_cast<double>(kReadCount) * kReadBlocks * kBlockSize / 1e6;
    std::printf("%-16s TEST UNIT READY x %d: %10.0f commands/s (%.2f us each)\n", name, kTurCount, kTurCount / turSeconds,
                turSeconds * 1e6 / kTurCount);
    std::printf("%-16s READ(10) 64 KiB x %d: %10.0f commands/s, %8.1f MB/s\n", name, kReadCount, kReadCount / readSeconds,
                megabytes / readSeconds);
    if (failures != 0) std::printf("%-16s %d commands failed\n", name, failures);
    return failures == 0;
}

}  // namespace

int main() {
    // The buffers are carved from one vector, input half then output half, before any back-end is
    // brought up. The vector lives to the end of main, so the globals stay valid through both
    // benchmarks.
    std::vector<unsigned char> memory(2 * 8 * 1024 * 1024);
    buffSize = 8 * 1024 * 1024;
    ibuffer = memory.data();
    obuffer = memory.data() + buffSize;
    ibuf.Init(ibuffer, buffSize);
    obuf.Init(obuffer, buffSize);
    std::string error;
    if (!platform::configureDevices("virtual", &error)) {
        std::printf("device set: %s\n", error.c_str());
        return 1;
    }
    bool ok = benchmark("ASPI", 'b');
    // The call comes before `&& ok`, so the pass-through back-end is timed even after the first
    // one failed.
    ok = benchmark("pass-through", 0) && ok;
    return ok ? 0 : 1;
}
