// The view scripts of the views folder: their names, and the watch that reads the folder again once it changed.
#include "gui/logic/view_scripts.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using Refresh = gui::ViewScriptsFolder::Refresh;
using Names = std::vector<std::string>;

Names sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Sets the folder's modification time, as a file system with coarse stamps may leave it.
void setModified(const std::string& path, time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(ViewScripts, ListsViewFilesByNameWithoutHiddenOnesAndKeepsTheListWithoutTheFolder) {
    testsupport::TempDir dir;
    for (const char* name : {"a.view", "B.VIEW", ".x.view", "notes.txt", "c.view.view", "d.viewer"})
        dir.write(name, "");
    std::filesystem::create_directory(dir.file("sub.view.d"));
    Names names{"old"};
    ASSERT_TRUE(gui::listViewScripts(dir.path(), names));
    EXPECT_EQ(sorted(names), (Names{"B.VIEW", "a", "c"}));

    names = {"kept"};
    EXPECT_FALSE(gui::listViewScripts(dir.file("missing"), names));
    EXPECT_EQ(names, Names{"kept"});
}

// Files added and removed between refreshes, each change right after the last (within one tick of the stamps'
// clock): every refresh gives the folder as it is then.
TEST(ViewScriptsFolder, EveryRefreshGivesTheFolderAsItIsEvenRightAfterAChange) {
    testsupport::TempDir dir;
    const std::string views = dir.file("views");
    std::filesystem::create_directory(views);
    gui::ViewScriptsFolder folder(views);
    // The first reading counts as a change even of an empty folder: it replaces the menu's start item.
    EXPECT_EQ(folder.refresh(), Refresh::Changed);
    EXPECT_EQ(folder.names(), Names{});
    EXPECT_EQ(folder.refresh(), Refresh::Unchanged);

    struct Step {
        std::vector<std::string> add, remove;
        Names names;
    };
    for (const Step& step : std::vector<Step>{
             {{"one.view", "two.view", "three.view"}, {}, {"one", "three", "two"}},
             {{"four.view"}, {}, {"four", "one", "three", "two"}},
             {{"notes.txt"}, {}, {"four", "one", "three", "two"}},
             {{}, {"one.view", "two.view"}, {"four", "three"}},
             {{"five.view"}, {"four.view"}, {"five", "three"}},
         }) {
        for (const std::string& name : step.add) dir.write("views/" + name, "");
        for (const std::string& name : step.remove) std::filesystem::remove(views + "/" + name);
        const bool listed = step.names != sorted(folder.names());
        EXPECT_EQ(folder.refresh(), listed ? Refresh::Changed : Refresh::Unchanged) << step.names.size();
        EXPECT_EQ(sorted(folder.names()), step.names);
    }
    std::filesystem::rename(views + "/five.view", views + "/six.view");
    EXPECT_EQ(folder.refresh(), Refresh::Changed);
    EXPECT_EQ(sorted(folder.names()), (Names{"six", "three"}));
}

// A folder whose last change lies well before the reading is not read again until its stamp changes or the reading
// is forgotten; one changed just before the reading is read at every refresh, as a later change could carry the
// same stamp.
TEST(ViewScriptsFolder, ReadsASettledFolderAgainOnlyOnceItsStampChanged) {
    testsupport::TempDir dir;
    const std::string views = dir.file("views");
    std::filesystem::create_directory(views);
    dir.write("views/a.view", "");
    timespec clock{};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    clock.tv_sec += 3600;  // an hour after the folder's last change
    gui::ViewScriptsFolder folder(views, [&] { return clock; });
    EXPECT_EQ(folder.refresh(), Refresh::Changed);
    EXPECT_EQ(folder.refresh(), Refresh::Unchanged);
    EXPECT_EQ(folder.refresh(), Refresh::Unchanged);
    EXPECT_EQ(folder.readings(), 1);

    // An old stamp first, so that the next change differs from it whatever the stamps' resolution.
    setModified(views, 1000000000);
    EXPECT_EQ(folder.refresh(), Refresh::Unchanged);
    EXPECT_EQ(folder.readings(), 2);
    dir.write("views/b.view", "");
    EXPECT_EQ(folder.refresh(), Refresh::Changed);
    EXPECT_EQ(sorted(folder.names()), (Names{"a", "b"}));
    EXPECT_EQ(folder.readings(), 3);
    // A reading that was not taken up (the menu's rebuild failed) is made again, and reported as a change.
    folder.forget();
    EXPECT_EQ(folder.refresh(), Refresh::Changed);
    EXPECT_EQ(sorted(folder.names()), (Names{"a", "b"}));
    EXPECT_EQ(folder.readings(), 4);

    // Read at the time of the folder's own stamp: a change in the same tick would leave that stamp as it is.
    struct stat status;
    ASSERT_EQ(::stat(views.c_str(), &status), 0);
    clock = status.st_ctim;
    gui::ViewScriptsFolder recent(views, [&] { return clock; });
    EXPECT_EQ(recent.refresh(), Refresh::Changed);
    EXPECT_EQ(recent.refresh(), Refresh::Unchanged);
    EXPECT_EQ(recent.readings(), 2);
}

TEST(ViewScriptsFolder, AFolderThatCannotBeReadKeepsTheNamesOfTheLastReading) {
    testsupport::TempDir dir;
    const std::string views = dir.file("views");
    gui::ViewScriptsFolder folder(views);
    EXPECT_EQ(folder.refresh(), Refresh::Unreadable);
    EXPECT_EQ(folder.names(), Names{});

    std::filesystem::create_directory(views);
    dir.write("views/a.view", "");
    EXPECT_EQ(folder.refresh(), Refresh::Changed);
    EXPECT_EQ(folder.names(), Names{"a"});

    std::filesystem::remove_all(views);
    EXPECT_EQ(folder.refresh(), Refresh::Unreadable);
    EXPECT_EQ(folder.names(), Names{"a"});
    dir.write("views", "a file in the folder's place");
    EXPECT_EQ(folder.refresh(), Refresh::Unreadable);
    EXPECT_EQ(folder.names(), Names{"a"});

    std::filesystem::remove(views);
    std::filesystem::create_directory(views);
    dir.write("views/b.view", "");
    EXPECT_EQ(folder.refresh(), Refresh::Changed);
    EXPECT_EQ(folder.names(), Names{"b"});
}

}  // namespace
