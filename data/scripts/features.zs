// List the features of the current drive from GET CONFIGURATION: the current profile, the profiles the drive
// knows, and one line per feature descriptor with its version and whether it is current. (A return inside a
// switch only leaves the switch, so the name functions keep their answer in a variable.)
//   features
var end;
var at;
var code;
var flags;
var size;
var k;
var shown = 0;

func featureName(var code) {
    var name = "";
    switch (code) {
    case 0x0000: name = "Profile List"; break;
    case 0x0001: name = "Core"; break;
    case 0x0002: name = "Morphing"; break;
    case 0x0003: name = "Removable Medium"; break;
    case 0x0004: name = "Write Protect"; break;
    case 0x0010: name = "Random Readable"; break;
    case 0x001d: name = "Multi-Read"; break;
    case 0x001e: name = "CD Read"; break;
    case 0x001f: name = "DVD Read"; break;
    case 0x0020: name = "Random Writable"; break;
    case 0x0021: name = "Incremental Streaming Writable"; break;
    case 0x0022: name = "Sector Erasable"; break;
    case 0x0023: name = "Formattable"; break;
    case 0x0024: name = "Hardware Defect Management"; break;
    case 0x0025: name = "Write Once"; break;
    case 0x0026: name = "Restricted Overwrite"; break;
    case 0x0027: name = "CD-RW CAV Write"; break;
    case 0x0028: name = "MRW"; break;
    case 0x0029: name = "Enhanced Defect Reporting"; break;
    case 0x002a: name = "DVD+RW"; break;
    case 0x002b: name = "DVD+R"; break;
    case 0x002c: name = "Rigid Restricted Overwrite"; break;
    case 0x002d: name = "CD Track at Once"; break;
    case 0x002e: name = "CD Mastering"; break;
    case 0x002f: name = "DVD-R/-RW Write"; break;
    case 0x0037: name = "CD-RW Media Write Support"; break;
    case 0x0100: name = "Power Management"; break;
    case 0x0101: name = "S.M.A.R.T."; break;
    case 0x0102: name = "Embedded Changer"; break;
    case 0x0103: name = "CD Audio External Play"; break;
    case 0x0104: name = "Microcode Upgrade"; break;
    case 0x0105: name = "Timeout"; break;
    case 0x0106: name = "DVD CSS"; break;
    case 0x0107: name = "Real Time Streaming"; break;
    case 0x0108: name = "Drive Serial Number"; break;
    case 0x010a: name = "Disc Control Blocks"; break;
    case 0x010b: name = "DVD CPRM"; break;
    case 0x010c: name = "Firmware Information"; break;
    case 0x010d: name = "AACS"; break;
    }
    return name;
}

func profileName(var code) {
    var name = "";
    switch (code) {
    case 0x0001: name = "non-removable disk"; break;
    case 0x0002: name = "removable disk"; break;
    case 0x0008: name = "CD-ROM"; break;
    case 0x0009: name = "CD-R"; break;
    case 0x000a: name = "CD-RW"; break;
    case 0x0010: name = "DVD-ROM"; break;
    case 0x0011: name = "DVD-R sequential recording"; break;
    case 0x0012: name = "DVD-RAM"; break;
    case 0x0013: name = "DVD-RW restricted overwrite"; break;
    case 0x0014: name = "DVD-RW sequential recording"; break;
    case 0x001a: name = "DVD+RW"; break;
    case 0x001b: name = "DVD+R"; break;
    case 0x0040: name = "BD-ROM"; break;
    case 0x0041: name = "BD-R"; break;
    case 0x0043: name = "BD-RE"; break;
    case 0xffff: name = "not conforming to a profile"; break;
    }
    return name;
}

if (getconfig() != 0) exit(2, fmt("GET CONFIGURATION failed: %x/", getsnskey()) + fmt("%02x/", getsnsasc()) + fmt("%02x", getsnsascq()));
end = (getval(0, 4) & 0xffffffff) + 4;
if (end > 4096) end = 4096;
println(fmt("Current profile 0x%04x ", getval(6, 2) & 0xffff), profileName(getval(6, 2) & 0xffff));
println("Feature                                   version  current");
at = 8;
while (at + 4 <= end) {
    code = getval(at, 2) & 0xffff;
    flags = getval(at + 2, 1) & 0xff;
    size = getval(at + 3, 1) & 0xff;
    println(fmt("  0x%04x ", code), fmt("%-34s", featureName(code)), fmt("  %d", (flags >> 2) & 15), \
            (flags & 1) ? "        yes" : "        no");
    if (code == 0) {
        for (k = 0; k + 4 <= size; k += 4)
            println(fmt("           profile 0x%04x ", getval(at + 4 + k, 2) & 0xffff), \
                    profileName(getval(at + 4 + k, 2) & 0xffff), (getval(at + 6 + k, 1) & 1) ? " (current)" : "");
    }
    shown++;
    at += 4 + size;
}
println(fmt("%d features", shown));
