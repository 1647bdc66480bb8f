/*
 * Runs external utilities, uudecoding, the user list and the path report on real files under
 * root_, then checks what they leave on disk. The fixture makes root_ both the home path and the
 * current directory; Utility() adds a numbered command and AreaWith() saves messages into an open
 * area. A test fills a MessageRecord, wraps its text into lines where the tool needs the shown
 * message, calls the tool and reads the result back with Slurp(). The current directory belongs to
 * the whole process, so it is saved and put back around each test.
 */
#include "app/tools/shell_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/config/globals.h"
#include "app/config/screen_keywords.h"
#include "app/text/line_model.h"
#include "msgbase/message.h"
#include "support/reader_env.h"
#include "winkit/keyboard.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class UtilityTest : public ReaderEnvTest {
  protected:
    void SetUp() override {
        ReaderEnvTest::SetUp();
        rec_.paths.home_path = root_.string() + "/";
        rec_.reader.margin = 79;
        saved_cwd_ = fs::current_path();
        fs::current_path(root_);
    }
    void TearDown() override {
        // root_ is left before the base class tears down, the reverse of the order in SetUp.
        fs::current_path(saved_cwd_);
        ReaderEnvTest::TearDown();
    }
    // RunExternUtil finds the command by n, not by its position: the first test registers 3 as the
    // sole entry and runs 3.
    void Utility(int n, std::uint32_t options, std::string command) {
        UtilityCommand u;
        u.number = static_cast<std::uint32_t>(n);
        u.options = options;
        u.command = std::move(command);
        rec_.screen.utilities.push_back(u);
    }
    // A *.MSG area with one message per sender (from, origin net, PATH text).
    Area* AreaWith(const std::vector<std::pair<std::string, int>>& senders) {
        auto a = AreaList::NewArea(kFmtFts1);
        const fs::path dir = root_ / "area";
        fs::create_directories(dir);
        a->set_texts("AREA", "Area", (dir / "").string());
        a->cfg().areano = next_id_++;
        a->cfg().type = kTypeEcho;
        // Taken before the move, since a gives up the area when it is handed to the list.
        Area* p = a.get();
        Areas.Append(std::move(a));
        Areas.SetCurrentById(p->cfg().areano);
        p->Open();
        for (const auto& [from, net] : senders) {
            MessageRecord m;
            CopyField(m.from, from);
            CopyField(m.to, "All");
            m.orig = m.orig_stored = ftn_addr{2, static_cast<std::uint16_t>(net), 1, 0};
            // For net 240 the control line is "PATH: 240/1 240/5", the text the path report has to
            // print. P is no hex digit, so the escape ends after 01.
            const std::string text = "Hi\r\x01PATH: " + std::to_string(net) + "/1 240/5\r";
            // The size plus one takes the closing zero byte along.
            std::memcpy(SetMsgText(m, text.size() + 1), text.c_str(), text.size() + 1);
            p->NewMsgno(m);
            p->SaveMsg(SAVE_NEW, m);
        }
        p->Close();
        p->Open();
        return p;
    }

    fs::path saved_cwd_;
};

// A subject that tries to end the command and start another stays one word.
TEST_F(UtilityTest, MessageValuesCannotChangeTheCommand) {
    // The template has no quotes around @subject, so the expansion must supply them. Copied as it
    // stands, the subject's quote would close the word, touch would run and # would hide the rest.
    Utility(3, 0, "printf '%s' @subject > @path/subject.txt");
    MessageRecord m;
    CopyField(m.subject, "'; touch pwned #");
    EXPECT_EQ(RunExternUtil(m, 3), 1);
    EXPECT_EQ(Slurp(root_ / "subject.txt"), "'; touch pwned #");
    EXPECT_FALSE(fs::exists(root_ / "pwned"));
}

TEST_F(UtilityTest, TokensOfPathsAreReplacedWhateverTheirCase) {
    MessageRecord m;
    CopyField(m.from, "Joe");
    // @path loses its trailing slash, "/home/u/" giving '/home/u', and each value comes back in
    // its own quotes.
    const std::string cmd = ExpandUtilityCommand("x @FILE @Tmpfile @path @oname", "/home/u/",
                                                 "/home/u/v.msg", "/home/u/VRNTMP1", m);
    EXPECT_EQ(cmd, "x '/home/u/v.msg' '/home/u/VRNTMP1' '/home/u' 'Joe'");
}

TEST_F(UtilityTest, ReadBackReplacesTheShownText) {
    Utility(1, UtilOpt::ReadBack | UtilOpt::DeleteFile, "printf 'New text\\n' > @file");
    MessageRecord m;
    const char old_text[] = "Old\r--- Vireon\r";
    std::memcpy(SetMsgText(m, sizeof old_text), old_text, sizeof old_text);
    TextToLines(m, 79, 1);
    // The utility writes just "New text", so the tearline found in the text afterwards must come
    // from what the message held before the run.
    ASSERT_STREQ(m.tearline, "Vireon");
    RunExternUtil(m, 1);
    ASSERT_NE(m.text, nullptr);
    const std::string text = m.text;
    EXPECT_NE(text.find("New text"), std::string::npos);
    EXPECT_EQ(text.find("Old"), std::string::npos);
    EXPECT_NE(text.find("--- Vireon"), std::string::npos);
    EXPECT_FALSE(fs::exists(root_ / "vireon.msg"));
}

// The utility gets the message as shown: in @file, and again in @tmpfile.
TEST_F(UtilityTest, UtilityReadsTheMessageFromItsFiles) {
    Utility(5, 0, "cat @file @tmpfile > @path/seen.txt");
    MessageRecord m;
    const char text[] = "A line for the utility.\r";
    std::memcpy(SetMsgText(m, sizeof text), text, sizeof text);
    TextToLines(m, 79, 1);
    MakeLineIndex(m, 0, 0, 1);
    RunExternUtil(m, 5);
    const std::string seen = Slurp(root_ / "seen.txt");
    EXPECT_EQ(std::count(seen.begin(), seen.end(), '\n'), 2) << seen;
    EXPECT_NE(seen.find("A line for the utility."), std::string::npos);
    // First and last match differ only if the sentence occurs twice, once from each file.
    EXPECT_NE(seen.rfind("A line for the utility."), seen.find("A line for the utility."));
    // Without read-back the copy is gone all the same, and the message file is
    // the owner's alone.
    for (const auto& e : fs::directory_iterator(root_))
        EXPECT_NE(e.path().filename().string().rfind("VRNTMP", 0), 0u) << e.path();
    const fs::perms others = fs::perms::group_all | fs::perms::others_all;
    // The mask keeps the group and other bits; none may be set.
    EXPECT_EQ(fs::status(root_ / "vireon.msg").permissions() & others, fs::perms::none);
}

// Without UUDECODEDIR a file named by a message goes into the one directory
// under the home directory, never the current one, and keeps only its last name.
TEST_F(UtilityTest, UudecodeWithoutDirectoryWritesUnderTheHomeDirectory) {
    const fs::path home = root_ / "home";
    fs::create_directories(home);
    const char* old_home = std::getenv("HOME");
    // Copied, because the setenv below may make the pointer from getenv invalid.
    const std::string saved = old_home ? old_home : "";
    setenv("HOME", home.c_str(), 1);
    rec_.paths.uudecode_dir.clear();
    MessageRecord m;
    // The quote mark that starts the data line is the uuencode length: 39 - 32 = 7 bytes, "secret"
    // and a newline. The backquote line has length zero and ends the data.
    const char text[] = "begin 644 ../../evil.txt\r'<V5C<F5T\"@  \r`\rend\r";
    std::memcpy(SetMsgText(m, sizeof text), text, sizeof text);
    TextToLines(m, 79, 1);
    MakeLineIndex(m, 0, 0, 1);
    reader.msg = &m;
    kbd_stuff_key(0x011B);
    ReadUUDecode();
    // Asked while HOME still names the test directory; the next line puts the old value back.
    EXPECT_EQ(DefaultUudecodeDir(), (home / "vireon-uudecode").string());
    setenv("HOME", saved.c_str(), 1);
    EXPECT_EQ(Slurp(home / "vireon-uudecode" / "evil.txt"), "secret\n");
    // The two places "../../evil.txt" would reach: root_ from the decode directory, and the parent
    // of root_ from home.
    EXPECT_FALSE(fs::exists(root_ / "evil.txt"));
    EXPECT_FALSE(fs::exists(root_ / ".." / "evil.txt"));
}

// The return value is 1 for an unknown number, an exit status of 3 and a program that does not
// exist, the same as after a success. It does not tell whether the command worked.
TEST_F(UtilityTest, MissingUtilityOrFailingCommandGoesOn) {
    Utility(2, 0, "exit 3");
    Utility(4, 0, "/nonexistent/program @file");
    MessageRecord m;
    EXPECT_EQ(RunExternUtil(m, 1), 1);
    EXPECT_EQ(RunExternUtil(m, 2), 1);
    EXPECT_EQ(RunExternUtil(m, 4), 1);
}

// Each sender once; names that share a 16-bit checksum are still two people.
TEST_F(UtilityTest, UserListNamesEachSenderOnce) {
    // Joe Bloggs writes from nets 240 and 242 but gets one line: the name decides, not the
    // address. Three messages give two lines.
    AreaWith({{"Joe Bloggs", 240}, {"Ann Other", 241}, {"Joe Bloggs", 242}});
    MakeUserlist((root_ / "users.lst").string());
    const std::string list = Slurp(root_ / "users.lst");
    EXPECT_NE(list.find("Bloggs, Joe"), std::string::npos);
    EXPECT_NE(list.find("Other, Ann"), std::string::npos);
    EXPECT_EQ(list.find("Bloggs, Joe"), list.rfind("Bloggs, Joe"));
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 2);
    // Each line is 36 + 24 characters and CR LF.
    EXPECT_EQ(list.find("\r\n"), 60u);
}

TEST_F(UtilityTest, PathReportListsEachAddressNewestFirst) {
    // The first and third message share sender and address, so three messages give two report
    // lines, with the blank in the name printed as an underscore.
    Area* a = AreaWith({{"Joe Bloggs", 240}, {"Ann Other", 241}, {"Joe Bloggs", 240}});
    a->driver().lastread_index = 1;
    MakePathreport((root_ / "path.txt").string());
    const std::string report = Slurp(root_ / "path.txt");
    EXPECT_EQ(report,
              "Joe_Bloggs  2:240/1  240/1 240/5\n"
              "Ann_Other  2:241/1  241/1 240/5\n");
}

}  // namespace
