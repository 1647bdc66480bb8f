/*
 * Checks directory reading at two levels against a small temporary directory: the plain open,
 * read, rewind and close calls, and the reader class that adds path, size, type and time for the
 * current entry. The class fetches an entry's status once and keeps it until the next entry, which
 * the second test proves by deleting the file in the middle of the listing. Each test gets a fresh
 * directory, which is removed afterwards.
 */
#include "lib/dir_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class DirList : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it must be writable and dir can be set
        // only after the call.
        char tmpl[] = "/tmp/vrn_vdirposx_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::ofstream(dir + "/A.MSG") << "12345";
        std::ofstream(dir + "/.lastread") << "x";
        fs::create_directory(dir + "/Sub");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::vector<std::string> read_all(vposix::DIR* d) {
        std::vector<std::string> v;
        while (const char* n = vposix::readdir(d)) v.emplace_back(n);
        // The system returns entries in no fixed order; sorting makes the list comparable.
        std::sort(v.begin(), v.end());
        return v;
    }
    std::string dir;
};

TEST_F(DirList, EveryEntryThenEndRewindAndStaleRecords) {
    vposix::DIR* d = vposix::opendir(dir + "/");
    ASSERT_NE(d, nullptr);
    const std::vector<std::string> all = {".", "..", ".lastread", "A.MSG", "Sub"};
    EXPECT_EQ(read_all(d), all);
    EXPECT_EQ(vposix::readdir(d), nullptr);
    vposix::rewinddir(d);
    EXPECT_EQ(read_all(d), all);
    EXPECT_EQ(vposix::closedir(d), 0);

    // A closed record is refused without being touched.
    errno = 0;
    // Using a record after closing it has to fail with EBADF, for reading as well as for a second
    // close.
    EXPECT_EQ(vposix::readdir(d), nullptr);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(vposix::closedir(d), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(vposix::closedir(nullptr), -1);

    errno = 0;
    EXPECT_EQ(vposix::opendir(dir + "/missing"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(DirList, DirectoryReaderGivesDetailsOnDemand) {
    vdirectory vd(dir + "\\");  // a DOS-style path
    ASSERT_TRUE(vd.is_open());
    EXPECT_EQ(vd.path(), dir + "/");
    int files = 0, dirs = 0, hidden = 0;
    while (vd.read()) {
        const std::string n = vd.name();
        if (vd.is_hidden_name()) ++hidden;
        if (n == "A.MSG") {
            EXPECT_EQ(vd.full_name(), dir + "/A.MSG");
            // This first request loads the status, so it has to come before the file is removed
            // below.
            EXPECT_EQ(vd.size(), 5);
            EXPECT_FALSE(vd.is_readonly());
            EXPECT_GT(vd.mtime(), 0);
            // The status was read once for this entry: it outlives the file.
            fs::remove(dir + "/A.MSG");
            EXPECT_EQ(vd.size(), 5);
            EXPECT_TRUE(vd.is_file());
        }
        if (vd.is_file()) ++files;
        if (vd.is_dir()) ++dirs;
    }
    // The two are A.MSG, still counted from its kept status after the removal, and .lastread,
    // which is also the one hidden name: "." and ".." do not count as hidden.
    EXPECT_EQ(files, 2);
    EXPECT_EQ(dirs, 3);  // ".", ".." and Sub
    EXPECT_EQ(hidden, 1);

    vd.rewind();
    int after = 0;
    while (vd.read())
        if (vd.is_file()) ++after;  // A.MSG is gone now
    EXPECT_EQ(after, 1);
    vd.close();
    EXPECT_FALSE(vd.read());
    EXPECT_FALSE(vdirectory(dir + "/none").is_open());
}

}  // namespace
