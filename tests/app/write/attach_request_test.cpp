/*
 * Checks how a subject becomes a list of files to send or request, how the picker fills that list
 * and how it is spread over stored messages. MakeFileList turns the subject into a global list of
 * entries and may rewrite the subject; NewMsgno and SaveFileMsgs then store the messages, and
 * Subjects reads them back. The picker reads stuffed keys, so these are queued before the call
 * that opens it. The list outlives a message and has to be reset between uses. Further tests cover
 * the parsing of file list lines and the search for requestable files in a message text.
 */
#include "app/write/attach_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/text/line_model.h"
#include "app/write/attribute_keys.h"
#include "app/write/file_picker.h"
#include "msgbase/message.h"
#include "support/keys.h"
#include "support/reader_env.h"
#include "winkit/keyboard.h"

namespace fs = std::filesystem;

namespace {

// Adds a directory for the files to send, and guards two things that outlive a test: the working
// directory and the global list of entries.
class FileMsgTest : public ReaderEnvTest {
  protected:
    void SetUp() override {
        ReaderEnvTest::SetUp();
        files_ = root_ / "out";
        fs::create_directories(files_);
        saved_cwd_ = fs::current_path();
    }
    void TearDown() override {
        // The fixture's own changes are undone before the base class takes down what they rest on.
        fs::current_path(saved_cwd_);
        ResetFileSpecList();
        ReaderEnvTest::TearDown();
    }

    // Creates a netmail area, makes it the current one and opens it, since MakeFileList builds a
    // list only there. The area list owns the area. The pointer returned is taken before the move
    // and does not own it.
    Area* Netmail() {
        auto a = AreaList::NewArea(kFmtFts1);
        const fs::path dir = root_ / "net";
        fs::create_directories(dir);
        a->set_texts("NETMAIL", "Netmail", (dir / "").string());
        a->cfg().areano = next_id_++;
        a->cfg().type = kTypeNet;
        Area* p = a.get();
        Areas.Append(std::move(a));
        Areas.SetCurrentById(p->cfg().areano);
        p->Open();
        return p;
    }
    void File(const std::string& name, std::size_t size = 10) {
        std::ofstream(files_ / name) << std::string(size, 'x');
    }
    static void Keys(std::initializer_list<vkey> ks) {
        for (vkey k : ks) kbd_stuff_key(k);
    }

    fs::path files_;
    fs::path saved_cwd_;
};

// Subjects of the stored messages, in number order.
std::vector<std::string> Subjects(Area& a, std::vector<std::string>* texts = nullptr) {
    std::vector<std::string> out;
    // Closed and opened again, so that what is read is what was really stored.
    a.Close();
    a.Open();
    for (std::uint32_t i = 1; i <= a.msgno_list.count(); ++i) {
        MessageRecord m;
        // A message that cannot be loaded is left out of both lists, so subjects and texts stay in
        // step.
        if (!a.LoadMsg(m, a.msgno_list.at(i))) continue;
        out.emplace_back(m.subject);
        if (texts) texts->emplace_back(m.text ? m.text : "");
    }
    return out;
}

TEST_F(FileMsgTest, RequestSubjectGivesEntriesWithPasswordsUpperCased) {
    Netmail();
    MessageRecord m;
    m.attr.word[0] = ftn_attr::w0::FRQ;
    // As large as the message's own field, because MakeFileList rewrites the subject in place.
    char subject[sizeof m.subject] = "nodelist.zip !secret files";
    MakeFileList(m, subject);
    const auto& e = FileSpecEntries();
    // Three words give two entries, as "!secret" belongs to the file before it. The entries keep
    // the case as typed; only the subject is put in upper case, password included.
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].spec, "nodelist.zip");
    EXPECT_EQ(e[0].password, "!secret");
    EXPECT_EQ(e[1].password, "");
    // Neither file exists here, yet both count: for a request the entry itself is the file.
    EXPECT_EQ(FileSpecFileCount(), 2u);
    EXPECT_STREQ(subject, "NODELIST.ZIP !SECRET FILES");
}

TEST_F(FileMsgTest, AttachSubjectKeepsPathCaseAndDeleteMark) {
    Netmail();
    File("A.zip");
    File("b.ZIP");
    MessageRecord m;
    m.attr.word[0] = ftn_attr::w0::ATT;
    const std::string dir = files_.string() + "/";
    // The "^" directly before a path marks that file for deletion and does not become part of its
    // name.
    std::string typed = dir + "A.zip ^" + dir + "b.ZIP";
    char subject[sizeof m.subject];
    std::snprintf(subject, sizeof subject, "%s", typed.c_str());
    MakeFileList(m, subject);
    const auto& e = FileSpecEntries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_FALSE(e[0].del);
    EXPECT_TRUE(e[1].del);
    ASSERT_EQ(e[1].files.size(), 1u);
    EXPECT_EQ(e[1].files[0].name, "b.ZIP");
    // The entry is split: spec keeps only the directory, with its slash, and the name goes to
    // files.
    EXPECT_EQ(e[1].spec, dir);
    // The length of dir depends on where the test directory lies, so both outcomes are provided
    // for.
    const std::string expect = dir + "A.zip ^" + dir + "b.ZIP";
    // The subject holds at most 71 characters of whole entries.
    if (expect.size() <= 71)
        EXPECT_EQ(std::string(subject), expect);
    else
        EXPECT_EQ(std::string(subject), dir + "A.zip");
}

TEST_F(FileMsgTest, OutsideNetmailNothingIsListed) {
    auto a = AreaList::NewArea(kFmtFts1);
    fs::create_directories(root_ / "echo");
    a->set_texts("ECHO", "Echo", (root_ / "echo" / "").string());
    a->cfg().areano = next_id_++;
    a->cfg().type = kTypeEcho;
    Area* p = a.get();
    Areas.Append(std::move(a));
    Areas.SetCurrentById(p->cfg().areano);
    p->Open();
    MessageRecord m;
    // The request bit is set, so only the type of the area can keep the list empty. The subject
    // then stays as typed, not even put in upper case.
    m.attr.word[0] = ftn_attr::w0::FRQ;
    char subject[sizeof m.subject] = "a.zip";
    MakeFileList(m, subject);
    EXPECT_TRUE(FileSpecEntries().empty());
    EXPECT_STREQ(subject, "a.zip");
}

TEST_F(FileMsgTest, TypedPathMakesAnAttach) {
    Netmail();
    File("report.txt");
    EditorSettings es;
    EditorSettings* saved = editor_settings;
    editor_settings = &es;
    // No attribute is set beforehand; the path of an existing file must be enough to turn the
    // message into an attach.
    MessageRecord m;
    const std::string typed = (files_ / "report.txt").string();
    char subject[sizeof m.subject];
    std::snprintf(subject, sizeof subject, "%s", typed.c_str());
    MakeFileList(m, subject);
    // Put back directly after the call, since es lives only as long as this test.
    editor_settings = saved;
    EXPECT_TRUE(m.attr.word[0] & ftn_attr::w0::ATT);
    EXPECT_EQ(FileSpecFileCount(), 1u);
    EXPECT_EQ(std::string(subject), typed);
}

// Many long names go out as several messages, each subject within 71
// characters; only the first keeps the text the user wrote.
TEST_F(FileMsgTest, LongAttachIsSplitAcrossMessages) {
    Area* net = Netmail();
    for (int i = 0; i < 12; ++i) File("long_file_name_number_" + std::to_string(i) + ".zip");
    MessageRecord m;
    m.attr.word[0] = ftn_attr::w0::ATT | ftn_attr::w0::LOC;
    m.orig = m.dest = ftn_addr{2, 240, 5, 0};
    CopyField(m.from, "Me");
    CopyField(m.to, "You");
    // Eleven characters and the ending zero make 12 bytes.
    std::memcpy(SetMsgText(m, 12), "My words.\r\r", 12);
    TextToLines(m, 79, 1);
    char subject[sizeof m.subject];
    std::snprintf(subject, sizeof subject, "%s/*", files_.c_str());
    // Marks all files and accepts them. The wildcard opens the picker inside MakeFileList, so the
    // keys must be waiting by then.
    Keys({kCtrlHome, kEnter});
    MakeFileList(m, subject);
    ASSERT_EQ(FileSpecFileCount(), 12u);
    net->NewMsgno(m);
    SaveFileMsgs(256, m);
    std::vector<std::string> texts;
    const auto subjects = Subjects(*net, &texts);
    // Twelve names of at least 27 characters need 324 or more, which cannot fit in one subject of
    // 71.
    ASSERT_GE(subjects.size(), 2u);
    std::size_t names = 0;
    for (const std::string& s : subjects) {
        EXPECT_LE(s.size(), 71u) << s;
        EXPECT_FALSE(s.empty());
        // Each name holds ".zip" once, so counting it over all subjects counts the names; one lost
        // or sent twice would change the total.
        for (std::size_t p = s.find(".zip"); p != std::string::npos; p = s.find(".zip", p + 1))
            ++names;
    }
    EXPECT_EQ(names, 12u);
    EXPECT_NE(texts[0].find("My words."), std::string::npos);
    for (std::size_t i = 1; i < texts.size(); ++i)
        EXPECT_EQ(texts[i].find("My words."), std::string::npos);
}

// A name longer than a subject still gives exactly one message with it, never
// a message with an empty subject first.
TEST_F(FileMsgTest, OverlongFirstNameMakesNoEmptySubject) {
    Area* net = Netmail();
    // With ".zip" the name has 84 characters, too long for a subject even without its directory.
    const std::string name(80, 'n');
    File(name + ".zip");
    MessageRecord m;
    m.attr.word[0] = ftn_attr::w0::ATT;
    m.orig = m.dest = ftn_addr{2, 240, 5, 0};
    std::memcpy(SetMsgText(m, 2), "\r", 2);
    TextToLines(m, 79, 1);
    char subject[sizeof m.subject];
    std::snprintf(subject, sizeof subject, "%s/%s.zip", files_.c_str(), name.c_str());
    MakeFileList(m, subject);
    ASSERT_EQ(FileSpecFileCount(), 1u);
    net->NewMsgno(m);
    SaveFileMsgs(256, m);
    const auto subjects = Subjects(*net);
    ASSERT_EQ(subjects.size(), 1u);
    // Only the start of the name is looked for, as the subject cannot hold all of it.
    EXPECT_NE(subjects[0].find(name.substr(0, 20)), std::string::npos);
}

// Names are bytes of this system: blanks and bytes from 0x80 (UTF-8 here)
// reach the stored subjects unchanged, picked from a list or typed whole.
TEST_F(FileMsgTest, AttachNamesWithBlanksAndNonAsciiBytesSurvive) {
    Area* net = Netmail();
    const std::string blank = "my file.zip", umlaut =
                                                 "M\xC3\xBCller-Stra\xC3\x9F"
                                                 "e.txt";
    File(blank);
    File(umlaut);
    const std::string dir = files_.string() + "/";
    // The first case picks both files from the directory's list. The second types one path whole
    // and queues no keys, since a single match needs no window.
    struct Case {
        std::string typed;
        std::vector<vkey> keys;
        std::vector<std::string> names;
    } cases[] = {
        {dir, {kCtrlHome, kEnter}, {blank, umlaut}},
        {dir + umlaut, {}, {umlaut}},
    };
    for (const Case& c : cases) {
        for (vkey k : c.keys) kbd_stuff_key(k);
        MessageRecord m;
        m.attr.word[0] = ftn_attr::w0::ATT;
        m.orig = m.dest = ftn_addr{2, 240, 5, 0};
        std::memcpy(SetMsgText(m, 2), "\r", 2);
        TextToLines(m, 79, 1);
        char subject[sizeof m.subject];
        std::snprintf(subject, sizeof subject, "%s", c.typed.c_str());
        MakeFileList(m, subject);
        // A key left over would mean that the picker ended before it had read them all.
        EXPECT_FALSE(kbd_has_stuffed()) << c.typed;
        kbd_clear_stuffed();
        ASSERT_EQ(FileSpecEntries().size(), 1u) << c.typed;
        std::vector<std::string> picked;
        for (const FoundFile& f : FileSpecEntries()[0].files) picked.push_back(f.name);
        EXPECT_EQ(picked, c.names) << c.typed;
        // Both passes store into the same area, so only the messages added after this count belong
        // to the present one.
        const std::size_t before = Subjects(*net).size();
        net->NewMsgno(m);
        SaveFileMsgs(256, m);
        const auto subjects = Subjects(*net);
        std::string stored;
        // The blank added after each subject lets the last name in it match as well. Looking for a
        // name with a blank behind it also catches one that was cut short.
        for (std::size_t i = before; i < subjects.size(); ++i) stored += subjects[i] + " ";
        for (const std::string& n : c.names)
            EXPECT_NE(stored.find(dir + n + " "), std::string::npos) << stored;
        ResetFileSpecList();
    }
}

TEST(FileEntryParse, NamesSizesAndDescriptions) {
    // A name needs both a base and an extension, so "hello world", ".profile" and "NAME. x" give
    // none. A number such as 12345 or 1.2M after the name is its size, while a date is passed over
    // and leaves the size empty.
    struct Case {
        const char* text;
        const char* name;
        const char* size;
        const char* desc;
    } cases[] = {
        {"NEWSTUFF.ZIP  12345  New things", "NEWSTUFF.ZIP", "12345", "New things"},
        {"UTIL.ARJ 12-31-96 Tools", "UTIL.ARJ", "", "Tools"},
        {"DOC.TXT 1.2M Manual", "DOC.TXT", "1.2M", "Manual"},
        {"PIC.GIF", "PIC.GIF", "", ""},
        {"hello world", "", "", ""},
        {".profile", "", "", ""},
        {"NAME. x", "", "", ""},
    };
    for (const Case& c : cases) {
        std::string name, desc, size;
        ParseFileEntry(name, &desc, size, c.text);
        EXPECT_EQ(name, c.name) << c.text;
        // Without a name, the size and the description have no set value and are not compared.
        if (!*c.name) continue;
        EXPECT_EQ(size, c.size) << c.text;
        EXPECT_EQ(desc, c.desc) << c.text;
    }
}

TEST(FileEntryParse, TrimDescription) {
    // Blanks, control bytes and bytes from 0x80 are taken off the end, so "Caf\xe9 \xb0" shrinks
    // to "Caf". A line of dashes leaves nothing, and the result true says that the description is
    // still to come.
    struct Case {
        const char* in;
        const char* out;
        bool continues;
    } cases[] = {
        {"--- ", "", true},
        {"Good stuff  \x01", "Good stuff", false},
        {"Caf\xe9 \xb0", "Caf", false},
    };
    for (const Case& c : cases) {
        std::string d = c.in;
        EXPECT_EQ(TrimFileDesc(d), c.continues) << c.in;
        EXPECT_EQ(d, c.out) << c.in;
    }
}

// ---- the picker ----

class FilePickerTest : public FileMsgTest {
  protected:
    // Queues the keys first, because PickFiles reads them before it returns. The entry comes back
    // by value with its spec, count and files as the picker left them.
    FileSpecEntry Pick(std::string spec, std::initializer_list<vkey> keys) {
        Keys(keys);
        FileSpecEntry e;
        e.spec = std::move(spec);
        MessageRecord m;
        PickFiles(m, " Attach Files ", e);
        return e;
    }
    static std::vector<std::string> Names(const FileSpecEntry& e) {
        std::vector<std::string> out;
        for (const FoundFile& f : e.files) out.push_back(f.name);
        return out;
    }
};

// The picker turns the attribute keys off while it shows and leaves them as
// it found them: on for the header's message, or off (the editing menu's file
// list), where keys left on would change a message that is gone.
TEST_F(FilePickerTest, AttributeKeysAreLeftAsThePickerFoundThem) {
    for (const char* n : {"a.zip", "b.zip"}) File(n, 100);
    for (const bool on_before : {false, true}) {
        MessageRecord header;
        if (on_before) SetAttrKeys(1, &header);
        const FileSpecEntry e = Pick(files_.string() + "/", {kEnter});
        EXPECT_EQ(Names(e), std::vector<std::string>{"a.zip"}) << on_before;
        EXPECT_EQ(AttrKeysMessage(), on_before ? &header : nullptr) << on_before;
        // The header dies at the end of this pass, so the attribute keys must not go on pointing
        // at it.
        SetAttrKeys(0, nullptr);
    }
}

TEST_F(FilePickerTest, KeysChooseFiles) {
    for (const char* n : {"c.zip", "A.zip", "b.zip"}) File(n, 100);
    const std::string dir = files_.string() + "/";
    using V = std::vector<std::string>;
    // The bar starts on A.zip, and Ins marks a file and moves one down. So Ins, Down, Ins marks
    // A.zip and c.zip, and Ctrl-Home with Del marks all and then clears A.zip. In the last case
    // the second Space falls on A.zip again and clears it; with nothing marked, Enter takes b.zip
    // under the bar.
    struct Case {
        std::string spec;
        std::vector<vkey> keys;
        V names;
    } cases[] = {
        // Enter alone takes the file under the bar (sorted without regard to case).
        {dir, {kDown, kEnter}, V{"b.zip"}},
        {dir + "*.zip", {kIns, kDown, kIns, kEnter}, V{"A.zip", "c.zip"}},
        {files_.string(), {kCtrlHome, kDel, kEnter}, V{"b.zip", "c.zip"}},
        {dir + "*", {kIns, kEsc}, V{}},
        {dir + "*", {kSpace, 0x4800, kSpace, kEnter}, V{"b.zip"}},
    };
    for (const Case& c : cases) {
        for (vkey k : c.keys) kbd_stuff_key(k);
        FileSpecEntry e;
        e.spec = c.spec;
        MessageRecord m;
        PickFiles(m, " Attach Files ", e);
        EXPECT_EQ(Names(e), c.names) << c.spec;
        // The count is that of the files chosen, not of those that matched the spec.
        EXPECT_EQ(e.found, c.names.size()) << c.spec;
        if (!c.names.empty()) {
            // However the directory was typed, with a wildcard or without its slash, spec ends up
            // as the plain directory with a slash.
            EXPECT_EQ(e.spec, dir) << c.spec;
        }
        EXPECT_FALSE(kbd_has_stuffed());
        // Keys left by a failed case must not steer the next one.
        kbd_clear_stuffed();
    }
}

TEST_F(FilePickerTest, OneMatchNeedsNoWindowAndRelativeSpecBecomesAbsolute) {
    File("only.zip");
    // The relative spec is resolved against this directory; the fixture's TearDown returns to the
    // old one.
    fs::current_path(root_);
    const FileSpecEntry e = Pick("out/only.zip", {});
    ASSERT_EQ(Names(e), std::vector<std::string>{"only.zip"});
    // The canonical form is compared because the working directory comes back with links resolved,
    // which root_ itself may not have. The empty last part adds the slash.
    EXPECT_EQ(fs::path(e.spec), fs::canonical(files_) / "");
}

TEST_F(FilePickerTest, NothingFoundLeavesNoFiles) {
    const FileSpecEntry e = Pick(files_.string() + "/*.none", {kEnter});
    EXPECT_EQ(e.found, 0u);
    EXPECT_TRUE(e.files.empty());
}

TEST_F(FilePickerTest, QuitAtOnceAbortsAndKeepsTheRequest) {
    File("a.zip");
    File("b.zip");
    // A file is marked first, to show that quitting drops the marks too.
    const FileSpecEntry e = Pick(files_.string() + "/*", {kIns, 0x1011});
    EXPECT_EQ(e.found, 0u);
    // The picker must not clear the request, so that the code around it can still see it.
    EXPECT_EQ(the_keyboard.quit_request, 1);
}

}  // namespace

namespace {

std::vector<std::string> Candidates(const char* text) {
    MessageRecord m;
    // Counts the ending zero, so the text is copied as a complete string.
    const std::size_t n = std::strlen(text) + 1;
    std::memcpy(SetMsgText(m, n), text, n);
    TextToLines(m, 79, 0);
    MakeLineIndex(m, 0, 0, 1);
    const std::vector<std::string> ext = {".ZIP", ".ARJ", ".TXT", ".LZH", ".A??"};
    std::vector<std::string> out;
    for (const std::string& row : FindRequestCandidates(m, 0, ext)) {
        // Rows come padded with blanks. Cutting these off lets the expected rows be written
        // without them.
        std::string s = row;
        while (!s.empty() && s.back() == ' ') s.pop_back();
        out.push_back(s);
    }
    return out;
}

TEST(RequestCandidates, FromFileListsAndMentions) {
    using V = std::vector<std::string>;
    // Counted from 0, a row has its name from column 1, a size that ends in column 21 and the
    // description from column 23. Without a size those columns stay blank, so the descriptions
    // still line up.
    struct Case {
        const char* text;
        V rows;
    } cases[] = {
        {"NEWSTUFF.ZIP  12345  New things\r", V{" NEWSTUFF.ZIP    12345 New things"}},
        // A long extension at the start of a line is no file name; a known one
        // in the middle of a line is found.
        {"FROG.LONGEXT 100 desc\rsee UTIL.ZIP for details\r",
         V{" UTIL.ZIP              for details"}},
        {"File: GAME.ARJ\rDesc: A game\r", V{" GAME.ARJ              A game"}},
        // The description continues on the next line.
        {"TOOLS.LZH 2000\r  Handy tools\r", V{" TOOLS.LZH        2000 Handy tools"}},
        // A date after a name is not its size.
        {"OLD.TXT 12-31-96 Old text\r", V{" OLD.TXT               Old text"}},
        {"Nothing to see here.\r", V{}},
        // Two names on one line: both are offered.
        {"Get NODEDIFF.A22 and PNT280.ZIP from me\r",
         V{" NODEDIFF.A22          and PNT280.ZIP from me", " PNT280.ZIP            from me"}},
        // The last name of a line takes its description from the next one.
        {"NODEDIFF.ZIP, PNT280.ZIP\r  the point list\r",
         V{" NODEDIFF.ZIP          PNT280.ZIP", " PNT280.ZIP            the point list"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Candidates(c.text), c.rows) << c.text;
}

}  // namespace
