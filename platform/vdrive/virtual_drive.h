// The virtual drive: an emulated MMC CD/DVD recorder held in memory.
//
// It answers the commands tolvo sends as a real drive would, with fixed-format
// sense on every error, so that the program runs and is tested on machines
// with no drive. The pass-through layer and the ASPI manager hand it requests;
// tests reach a drive through platform::virtualDrive() to inject faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::vdrive {

// The medium in the drive.
enum class Profile {
    None,     // no medium
    CdRom,    // pressed mixed-mode CD-ROM: data track 1, audio tracks 2-3, MCN, ISRCs
    CdR,      // blank CD-R
    CdRw,     // CD-RW holding one closed data session
    DvdRam,   // random-writable DVD, 2048-byte blocks (the default)
    Disk,     // direct-access disk, 512-byte blocks, peripheral type 0
};

struct Config {
    Profile profile = Profile::DvdRam;
    std::string imagePath;       // optional backing image (an ISO image serves as a data disc)
    bool unitAttention = false;  // report 06/28/00 after a load, 06/29/00 after a reset
    bool writeProtected = false; // writes fail with 07/27/00
    bool longInquiry = false;    // standard INQUIRY data of 96 bytes (additional length 91), not 36
    bool reader = false;         // a CD/DVD-ROM reader: it records nothing and has no drive buffer commands
};

enum class Direction { None, In, Out };

// One command as the host adapter hands it over. The buffers stay the
// caller's; the drive touches them only during execute().
struct Request {
    const std::uint8_t* cdb = nullptr;
    int cdbLength = 0;                  // 1..16; shorter than the opcode's group: 05/20/00
    Direction direction = Direction::None;
    std::uint8_t* data = nullptr;       // length bytes: filled (In) or read (Out)
    std::uint32_t length = 0;           // the host's data length; 0 means no data phase
    std::uint8_t* sense = nullptr;      // where sense goes on CHECK CONDITION (untouched on GOOD)
    std::uint32_t senseCapacity = 0;
};

enum class Outcome {
    Delivered,         // the command reached the drive: status and sense are valid
    TransportFailure,  // the request failed before a status (direction mismatch, short data-out, injected)
    Timeout,           // no answer (injected)
};

struct Reply {
    Outcome outcome = Outcome::Delivered;
    std::uint8_t status = 0;            // 0x00 GOOD or 0x02 CHECK CONDITION
    std::uint32_t transferred = 0;      // bytes moved; the residual is length - transferred
    std::uint32_t senseLength = 0;      // bytes of sense written (18 on CHECK CONDITION)
};

// A fault the drive injects: for commands with the operation code (or any code
// when matchAnyOpcode), and whose blocks meet [firstLba, lastLba] when firstLba
// is given (lastLba -1: no upper bound; commands without an address then never
// match). A sense fault with an address range, or a medium error (key 3) on a
// command with an address, sets VALID and the information field to the first
// faulty LBA. Faults are tried in the order added.
struct Fault {
    enum class Kind { Sense, Transport, Timeout };
    Kind kind = Kind::Sense;
    bool matchAnyOpcode = false;
    std::uint8_t opcode = 0;
    std::int64_t firstLba = -1;         // -1: any address
    std::int64_t lastLba = -1;
    std::uint8_t key = 0, asc = 0, ascq = 0;  // for Kind::Sense
    bool deferred = false;              // sense response code 0x71: an error of an earlier command
    int times = -1;                     // how many matching commands fail; -1 every one
};

class VirtualDrive {
public:
    explicit VirtualDrive(const Config& config = {});
    ~VirtualDrive();
    VirtualDrive(const VirtualDrive&) = delete;
    VirtualDrive& operator=(const VirtualDrive&) = delete;

    // Runs one command to completion. Data in is cut at the CDB's allocation,
    // and fails at transport level (an overrun) when the answer is longer than
    // the host length; data out takes what the CDB needs and fails at
    // transport level when the host gave fewer bytes, or moves data against
    // the command's direction. Nothing is stored by a command that fails.
    // Safe to call from several threads (commands are serialised).
    Reply execute(const Request& request);

    void addFault(const Fault& fault);
    void clearFaults();

    // Puts another medium in (raising unit attention when that is enabled).
    void loadMedium(const Config& config);

    // A bus device reset: audio play and immediate operations stop, the
    // non-persistent prevent is lifted, mode pages return to their saved
    // values, and unit attention 06/29/00 is raised when that is enabled.
    void reset();
    const Config& config() const;

    // Why the configured medium could not be made (an image that cannot be
    // read, an image on a blank disc); empty when it was. The drive then holds
    // no medium.
    const std::string& mediumError() const;

    // The millisecond clock that times audio play; null restores the steady clock.
    void setClock(std::int64_t (*nowMilliseconds)());

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Reads a medium profile name: none, cdrom, cdr, cdrw, dvdram, disk.
bool parseProfile(const std::string& name, Profile& profile);

}  // namespace platform::vdrive

namespace platform {
// The index-th virtual drive of the device set (0 first), or null.
vdrive::VirtualDrive* virtualDrive(std::size_t index);
}  // namespace platform
