// The pass-through back-end's reports that nothing in the program calls: drive-type names, the system's text of an
// error number and the table of the units' inquiry data.
#include <cstdio>
#include <string>

#include "device/spti.h"
#include "gen/display.h"

const char* Spti::DriveTypeStr(unsigned int type) {
    switch (type) {
        case 1: return "No volume";
        case 2: return "Removable";
        case 3: return "Fixed    ";
        case 4: return "Remote   ";
        case 5: return "CD-Type  ";
        case 6: return "Ram Disk ";
        default: return "Unknown  ";
    }
}

void Spti::PrintError(unsigned long code) {
    std::string text;
    long failure = 0;
    if (platform::errorText(code, text, failure))
        display("%s\n", text.c_str());
    else
        display("Format message failed.  Error: %ld\n", failure);
}

void Spti::PrintInquiryData(const char*) {
    display("Num TID LUN Claimed String                       Inquiry Header\n");
    int index = 0;
    for (const HostAdapter& adapter : adapters)
        for (const Unit& u : adapter.units) {
            // Formatted by the C library: the columns line up under the header for every number, 0 included.
            char row[128];
            const unsigned char* h = u.inquiryHeader;
            std::snprintf(row, sizeof row, "%3d %3d %3d %-7s %-28.28s %02X %02X %02X %02X %02X %02X %02X %02X\n",
                          index++, u.target, u.lun, platform::driverBound(u.handle) ? "Yes" : "No",
                          u.description.c_str(), h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7]);
            display("%s", row);
        }
}
