// A dialog whose text is wider than its given size grows until the text fits, and never shrinks below that size:
// the User Command dialog, whose prompt was cut off at its right edge, and the About box, whose text fits.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console_fixture.h"

namespace {

using windowtest::ConsoleWindow;

// A window's picture as the X server shows it, read from a binary PPM.
struct Picture {
    int width = 0, height = 0;
    std::string pixels;  // three bytes a pixel, row by row

    bool ink(int x, int y) const {  // a dark pixel, as of text
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        return static_cast<unsigned char>(pixels[at]) + static_cast<unsigned char>(pixels[at + 1]) +
                   static_cast<unsigned char>(pixels[at + 2]) <
               300;
    }
};

Picture picture(const windowtest::XSession& x, const std::string& window) {
    const std::string ppm = x.run("import -window " + window + " -depth 8 ppm:- 2>/dev/null");
    std::istringstream in(ppm);
    std::string magic;
    int maximum = 0;
    Picture p;
    in >> magic >> p.width >> p.height >> maximum;
    in.get();
    const std::size_t bytes = static_cast<std::size_t>(p.width) * p.height * 3;
    if (magic != "P6" || maximum != 255 || ppm.size() - static_cast<std::size_t>(in.tellg()) < bytes) return {};
    p.pixels = ppm.substr(static_cast<std::size_t>(in.tellg()), bytes);
    return p;
}

// The numbers of a line "Name: a, b" or "Name: axb" of xdotool's or xprop's report.
std::vector<int> numbersAfter(const std::string& report, const std::string& name) {
    std::vector<int> numbers;
    const std::size_t at = report.find(name);
    if (at == std::string::npos) return numbers;
    std::istringstream line(report.substr(at + name.size(), report.find('\n', at) - at - name.size()));
    for (int n; line >> n;) {
        numbers.push_back(n);
        while (line.peek() == ',' || line.peek() == 'x' || line.peek() == ' ') line.get();
    }
    return numbers;
}

// Waits until a window with the frame the window manager puts around it is at least as wide and as high as
// given, which a dialog may reach only just after it shows; its outer width and height as last read (empty when
// they cannot be read).
std::vector<int> waitForOuterSize(const windowtest::XSession& x, const std::string& window, int width, int height) {
    std::vector<int> outer;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);;) {
        const std::vector<int> frame = numbersAfter(x.run("xprop -id " + window + " _NET_FRAME_EXTENTS"), "= ");
        const std::vector<int> size = numbersAfter(x.run("xdotool getwindowgeometry " + window), "Geometry: ");
        outer.clear();
        if (frame.size() == 4 && size.size() == 2)
            outer = {frame[0] + size[0] + frame[1], frame[2] + size[1] + frame[3]};
        if ((outer.size() == 2 && outer[0] >= width && outer[1] >= height) ||
            std::chrono::steady_clock::now() > until)
            return outer;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TEST_F(ConsoleWindow, UserCommandDialogGrowsToShowItsWholePromptAndKeepsItsGivenSize) {
    open();
    program->waitForLog(" Device set to 0, 0, 0\n");
    // rd1's dialog: given 250 x 200, its prompt "This command requires 1 parameter," at 6, 12, the entry at 6, 45.
    constexpr int kGivenWidth = 250, kGivenHeight = 200;
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        program->keys("alt+u Down Down Return");
        const std::string dialog = program->waitForActiveTitle("User Command Dialog");
        ASSERT_FALSE(dialog.empty());

        // With its frame the dialog is as wide as given at least, and as high, also the first of a run, which is
        // laid out before the window manager has told the frame's size.
        const std::vector<int> outer = waitForOuterSize(x, dialog, kGivenWidth, kGivenHeight);
        ASSERT_EQ(outer.size(), 2u);
        EXPECT_GE(outer[0], kGivenWidth);
        EXPECT_GE(outer[1], kGivenHeight);

        // The prompt's lines lie above the entry: their text ends as far inside the right edge as it starts
        // inside the left one.
        const Picture shown = picture(x, dialog);
        ASSERT_GT(shown.width, 0) << "no picture of the dialog";
        int left = shown.width, right = -1;
        for (int y = 0; y < 44 && y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x)
                if (shown.ink(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, 0) << "no prompt in the dialog";
        EXPECT_GE(left, 6);  // where the prompt was put
        EXPECT_GE(shown.width - 1 - right, left) << "the prompt reaches to " << right << " of " << shown.width;

        program->keys("Escape");
        ASSERT_TRUE(program->waitForConsole());
    }
    program->enter("q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
}

// The About box, the first dialog of the run here, keeps its given 400 x 240 with its frame.
TEST_F(ConsoleWindow, AboutBoxKeepsItsGivenSize) {
    open();
    program->keys("alt+a");
    const std::string box = program->waitForActiveTitle("About Tolvo");
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(waitForOuterSize(x, box, 400, 240), (std::vector<int>{400, 240}));
    program->keys("Return");
    ASSERT_TRUE(program->waitForConsole());
    program->enter("q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
}

}  // namespace
