// The system's message text of an error number.
#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <cstddef>

// The XSI form of strerror_r, which reports a number without a text as a failure; the C++ compiler's GNU mode
// declares only the GNU form, which never fails and gives "Unknown error N" instead.
extern "C" int __xpg_strerror_r(int code, char* buffer, std::size_t size) noexcept;

namespace platform {

bool errorText(unsigned long code, std::string& text, long& failure) {
    char buffer[1024];
    // A number no int holds is no error number the system knows.
    const int result = code > static_cast<unsigned long>(INT_MAX)
                           ? EINVAL
                           : __xpg_strerror_r(static_cast<int>(code), buffer, sizeof buffer);
    if (result != 0) {
        // Before glibc 2.13 the function gave -1 and the error in errno.
        failure = result == -1 ? errno : result;
        return false;
    }
    text = buffer;
    return true;
}

}  // namespace platform
