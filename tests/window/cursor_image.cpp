// The shown cursor's picture through XFixes.
#include "cursor_image.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace windowtest {

namespace {

// FNV-1a, one value at a time.
void mix(std::uint64_t& hash, std::uint64_t value) {
    // Hashes each value in two steps: XOR it into the hash, then multiply.
    hash ^= value;
    hash *= 1099511628211u;
}

}  // namespace

std::uint64_t cursorPicture(const std::string& display) {
    Display* x = XOpenDisplay(display.c_str());
    // A display that cannot be opened gives 0, the value the header gives for an unreadable
    // cursor.
    if (x == nullptr) return 0;
    std::uint64_t hash = 0;
    int eventBase = 0;
    int errorBase = 0;
    if (XFixesQueryExtension(x, &eventBase, &errorBase)) {
        if (XFixesCursorImage* image = XFixesGetCursorImage(x)) {
            // The FNV-1a start value is set only once an image is read, so a display without
            // XFixes or without a cursor image still gives 0.
            hash = 14695981039346656037u;
            for (std::uint64_t value : {std::uint64_t{image->width}, std::uint64_t{image->height},
                                        std::uint64_t{image->xhot}, std::uint64_t{image->yhot}})
                mix(hash, value);
            // The count is multiplied as unsigned long so the pixel count cannot overflow the
            // narrower size fields; one pixel value is hashed for each.
            const unsigned long count = static_cast<unsigned long>(image->width) * image->height;
            for (unsigned long k = 0; k < count; ++k) mix(hash, image->pixels[k]);
            XFree(image);
        }
    }
    // Reached on every path once the display is open, with or without an image.
    XCloseDisplay(x);
    return hash;
}

}  // namespace windowtest
