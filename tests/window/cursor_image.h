// The pointer's cursor as the X server shows it, read through the XFixes extension.
#pragma once

#include <cstdint>
#include <string>

namespace windowtest {

// A fingerprint of the cursor shown now on the display: its size, hot spot and pixels, so that two readings tell
// whether the same picture is shown. 0 when the display cannot be opened or has no XFixes.
std::uint64_t cursorPicture(const std::string& display);

}  // namespace windowtest
