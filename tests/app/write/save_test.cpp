// Saving a finished message: the stored sender of a point, the zone gate, the
// copy in the sent-mail area, the address book and the character-set marking.
#include "app/write/save.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/address/address_book.h"
#include "app/config/run_state.h"
#include "app/config/xlat_compiler.h"
#include "app/editor/editor.h"
#include "app/text/line_model.h"
#include "app/ui/exits.h"
#include "lib/date.h"
#include "msgbase/fido/fido.h"
#include "msgbase/open_shared.h"
#include "tests/support/writer_env.h"

namespace {

namespace fs = std::filesystem;

class SaveTest : public WriterEnvTest {
  protected:
    // Makes the area current (open) as the reader's area.
    void Current(Area* a) {
        Areas.SetCurrentById(a->cfg().areano);
        if (!a->is_open()) a->Open();
        reader.home_area_id = a->cfg().areano;
    }
    // A finished message in the current area, with its number.
    std::unique_ptr<MessageRecord> Draft(ftn_addr orig, ftn_addr dest) {
        auto m = std::make_unique<MessageRecord>();
        CopyField(m->from, "Sys Op");
        CopyField(m->to, "Other Person");
        CopyField(m->subject, "Test");
        m->orig = orig;
        m->dest = dest;
        m->attr.word[0] = w0::LOC | w0::UNS;
        m->written = time_now();
        const char text[] = "Hi there\r";
        std::memcpy(SetMsgText(*m, sizeof text), text, sizeof text);
        TextToLines(*m, 79, 1);
        CurrentArea->NewMsgno(*m);
        return m;
    }
};

TEST_F(SaveTest, StoredOriginOfAPointUsesItsPointnet) {
    rec_.ident.akas = {ConfigAka{{2, 240, 5, 7}, "fidonet", 31000},
                       ConfigAka{{2, 240, 5, 8}, "fidonet", 0}};
    const struct {
        ftn_addr orig;
        bool netmail;
        ftn_addr want;
    } cases[] = {
        {{2, 240, 5, 7}, true, {2, 31000, 7, 0}}, {{2, 240, 5, 7}, false, {2, 240, 5, 7}},
        {{2, 240, 5, 8}, true, {2, 240, 5, 8}},  // no pointnet for this one
        {{2, 240, 5, 9}, true, {2, 240, 5, 9}},  // not an own address
        {{2, 240, 5, 0}, true, {2, 240, 5, 0}},
    };
    for (const auto& c : cases) {
        MessageRecord m;
        m.orig = c.orig;
        SetStoredOrigin(m, c.netmail);
        EXPECT_EQ(m.orig_stored, c.want) << c.orig.point << c.netmail;
        EXPECT_EQ(m.orig, c.orig);
    }

    Area* a = AddArea("NET", kFmtFts1, kTypeNet);
    a->cfg().aka = ftn_addr{2, 240, 5, 7};
    Current(a);
    auto m = Draft({2, 240, 5, 7}, {2, 240, 1, 0});
    SaveMsgAndCopies(256, *m);
    const auto s = Stored(a, m->msgno);
    EXPECT_EQ(s->orig_stored, (ftn_addr{2, 31000, 7, 0}));
    // The header's fake net stands for the point: no FMPT line.
    EXPECT_TRUE(std::strstr(s->text, "INTL 2:240/1 2:240/5\r")) << s->text;
    EXPECT_FALSE(std::strstr(s->text, "FMPT")) << s->text;
    EXPECT_TRUE(std::strstr(s->text, "MSGID: 2:240/5.7 ")) << s->text;
}

TEST_F(SaveTest, ZoneGateIsOfferedBetweenZonesUnlessDirectOrQueued) {
    Area* a = AddArea("NET", kFmtFts1, kTypeNet);
    Current(a);
    const ftn_addr gate{2, 2, 1, 0}, far{1, 123, 4, 0}, near{2, 250, 4, 0};
    const struct {
        int setting;
        std::uint32_t attr0;
        ftn_addr dest;
        vkey key;    // the answer, or a key no question may take
        bool asked;  // the key was taken
        ftn_addr stored;
    } cases[] = {
        {2, 0, far, kEnter, true, gate},     {2, 0, far, kEsc, true, far},
        {2, w0::DIR, far, kEsc, false, far}, {2, w0::CRA, far, kEsc, false, far},
        {2, w0::HLD, far, kEsc, false, far}, {1, 0, far, kEsc, false, gate},
        {0, 0, far, kEsc, false, far},       {2, 0, near, kEsc, false, near},
    };
    for (const auto& c : cases) {
        rec_.editor_kw.zonegate = c.setting;
        auto m = Draft({2, 240, 5, 0}, c.dest);
        m->attr.word[0] |= c.attr0;
        kbd_stuff_key(c.key);
        SaveMsgAndCopies(256, *m);
        EXPECT_EQ(kbd_has_stuffed(), !c.asked) << c.setting << " " << c.attr0;
        kbd_clear_stuffed();
        EXPECT_EQ(Stored(a, m->msgno)->dest_stored, c.stored) << c.setting << " " << c.attr0;
    }
}

TEST_F(SaveTest, CopyAreaGetsOneCopyWithOneAreaLine) {
    rec_.editor_kw.area_sent_copy = "SENT";
    Area* sent = AddArea("SENT", kFmtFts1, kTypeLocal);
    Area* net = AddArea("NET", kFmtFts1, kTypeNet);
    Area* echo = AddArea("ECHO", kFmtJam, kTypeEcho);
    for (Area* a : {net, echo}) {
        Current(a);
        auto m = Draft({2, 240, 5, 0}, {2, 240, 1, 0});
        m->replyto = 1;
        const std::uint32_t no = m->msgno;
        // What the reader keeps of its area survives the copy.
        const AreaSettings* settings = a->settings;
        a->pm_list.insert(no);
        SaveMsgAndCopies(111, *m);
        EXPECT_EQ(m->msgno, no);
        EXPECT_TRUE(a->is_open());
        EXPECT_EQ(a->settings, settings);
        EXPECT_TRUE(a->pm_list.position_of(no));
        EXPECT_EQ(Stored(a, no)->replyto, 1u) << a->echo_id();
        sent->Open();
        const auto copy = Stored(sent, Newest(sent));
        sent->Close();
        EXPECT_EQ(Occurrences(copy->text, "AREA:"), 1u) << copy->text;
        EXPECT_TRUE(std::strstr(copy->text, ("AREA:" + std::string(a->echo_id())).c_str()))
            << copy->text;
        EXPECT_EQ(copy->replyto, 0u);
        EXPECT_TRUE(std::strstr(copy->text, "Hi there"));
        a->Close();
    }
    EXPECT_EQ(Count(sent), 2u);

    // A copy area that is the current area, or no area at all, stores nothing more.
    for (const char* id : {"NET", "NOWHERE"}) {
        rec_.editor_kw.area_sent_copy = id;
        Current(net);
        const std::size_t before = Count(net);
        auto m = Draft({2, 240, 5, 0}, {2, 240, 1, 0});
        SaveMsgAndCopies(256, *m);
        EXPECT_EQ(Count(net), before + 1) << id;
        EXPECT_EQ(Count(sent), 2u) << id;
        net->Close();
    }
}

// A *.MSG driver standing for a base whose driver gives its files up when a
// write fails (the error exit refuses the one save): until it is resumed it
// takes nothing more.
class GivingUpDriver : public FidoArea {
  public:
    bool refuse_next = false;
    bool gave_up = false;
    int resumed = 0;
    void save_msg(std::uint32_t mode, MessageRecord& msg) override {
        if (refuse_next) {
            refuse_next = false;
            gave_up = true;
            msgbase_fatal(6, __FILE__, __LINE__, "A test file could not be written.", {}, EIO);
        }
        if (gave_up) {
            msgbase_refuse_save(*this, msg, mode);
            return;
        }
        FidoArea::save_msg(mode, msg);
    }
    void resume() override {
        ++resumed;
        gave_up = false;
        FidoArea::resume();
    }
};

// A save the base refuses is said and marked in the exit code, and the area
// takes the next one; so does a refused copy in the sent-mail area, while the
// message itself is stored.
TEST_F(SaveTest, RefusedSavesAreToldAndTheAreaTakesTheNext) {
    UnattendedWriting = true;
    auto made = std::make_unique<Area>(std::make_unique<GivingUpDriver>());
    auto& driver = static_cast<GivingUpDriver&>(made->driver());
    made->set_texts("NET", "NET", (root_ / "NET").string() + "/");
    fs::create_directories(root_ / "NET");
    made->cfg().areano = 900;
    made->cfg().type = kTypeNet;
    made->cfg().msgbase = kFmtFts1;
    made->cfg().aka = ftn_addr{2, 240, 5, 0};
    Area* a = made.get();
    Areas.Append(std::move(made));
    Current(a);

    ExitCode = 0;
    driver.refuse_next = true;
    auto refused = Draft({2, 240, 5, 0}, {2, 240, 1, 0});
    EXPECT_FALSE(SaveMsgAndCopies(256, *refused));
    EXPECT_EQ(ExitCode & kExitNotStored, kExitNotStored);
    EXPECT_EQ(driver.resumed, 1);
    EXPECT_EQ(Count(a), 0u);
    ExitCode = 0;
    auto next = Draft({2, 240, 5, 0}, {2, 240, 1, 0});
    EXPECT_TRUE(SaveMsgAndCopies(256, *next));
    EXPECT_EQ(ExitCode & kExitNotStored, 0);
    EXPECT_EQ(Count(a), 1u);

    // The sent-mail area's directory is gone: the copy is refused and said so.
    rec_.editor_kw.area_sent_copy = "SENT";
    AddArea("SENT", kFmtFts1, kTypeLocal);
    fs::remove_all(root_ / "SENT");
    ExitCode = 0;
    auto copied = Draft({2, 240, 5, 0}, {2, 240, 1, 0});
    EXPECT_TRUE(SaveMsgAndCopies(256, *copied));
    EXPECT_EQ(Count(a), 2u);
    EXPECT_EQ(ExitCode & kExitNotStored, kExitNotStored);
    ExitCode = 0;
    UnattendedWriting = false;
}

// The text the writer kept marked unfinished until the save goes once the
// base holds the message; without that mark (nothing was edited) a text kept
// before stays for the next write.
TEST_F(SaveTest, AKeptTextGoesOnceItsMessageIsStored) {
    Current(AddArea("NET", kFmtFts1, kTypeNet));
    const std::string edit_file = ExternalEditFileName();
    for (const bool kept : {true, false}) {
        std::ofstream(edit_file, std::ios::binary) << kEditMarker << "\r\nHi there\r\n";
        auto m = Draft({2, 240, 5, 0}, {2, 240, 1, 0});
        EXPECT_TRUE(SaveMsgAndCopies(256, *m, nullptr, kept));
        EXPECT_EQ(fs::exists(edit_file), !kept) << kept;
    }
}

TEST_F(SaveTest, CommentInEchomailLeavesTheAddressBookAlone) {
    rec_.ident.addrbook_collect = 2;  // every area
    Area* echo = AddArea("ECHO", kFmtJam, kTypeEcho);
    Area* net = AddArea("NET", kFmtFts1, kTypeNet);
    const struct {
        Area* area;
        int mode;
        const char* to;
        bool added;
    } cases[] = {
        {echo, 112, "Echo Comment", false},
        {echo, 111, "Echo Reply", true},
        {net, 112, "Net Comment", true},
    };
    for (const auto& c : cases) {
        Current(c.area);
        auto m = Draft({2, 240, 5, 0}, {2, 240, 1, 0});
        CopyField(m->to, c.to);
        SaveMsgAndCopies(c.mode, *m);
        vuserbase book(root_.string() + "/");
        EXPECT_EQ(book.find(c.to, false) >= 0, c.added) << c.to;
        c.area->Close();
    }
}

TEST_F(SaveTest, ExportCharsetWithoutTableIsMarkedAsLocal) {
    Area* a = AddArea("NET", kFmtFts1, kTypeNet);
    Current(a);
    const struct {
        const char* export_set;
        const char* want;
    } cases[] = {{"LATIN-1", "IBMPC 2"}, {"", ""}};
    for (const auto& c : cases) {
        a->settings->xlat_export = c.export_set;
        auto m = Draft({2, 240, 5, 0}, {2, 240, 1, 0});
        m->charset_level = 3;
        SaveMsgAndCopies(256, *m);
        EXPECT_STREQ(m->charset, c.want) << c.export_set;
        EXPECT_EQ(m->charset_level, 0u);
        if (*c.want) {
            EXPECT_TRUE(std::strstr(Stored(a, m->msgno)->text, c.want));
        }
    }
}

// With a table for the export set, the text and names are stored in that set
// and the character-set line names it with its level: UTF-8 at level 4, the
// level of its own, though its table translates as any other. A table of
// level 0 translates as one of level 2.
TEST_F(SaveTest, ExportCharsetWithTableTranslatesAndNamesItsLevel) {
    const std::string shipped = std::string(VRN_FIXTURES) + "/../../xlat/cp437/";
    std::ifstream in(shipped + "latin1_out.chs", std::ios::binary);
    std::string level0((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t head = level0.find("2\n1\n2\nIBMPC\nLATIN-1\n");
    ASSERT_NE(head, std::string::npos);
    level0.replace(head, 21, "2\n1\n0\nIBMPC\nLATIN-0\n");
    const std::string level0_file = (root_ / "latin0_out.chs").string();
    std::ofstream(level0_file, std::ios::binary) << level0;
    rec_.paths.xlat_compiled = (root_ / "virexlat.veo").string();
    rec_.editor_kw.xlat_tables = {{"IBMPC", "UTF-8", shipped + "utf8_out.chs"},
                                  {"IBMPC", "LATIN-1", shipped + "latin1_out.chs"},
                                  {"IBMPC", "LATIN-0", level0_file}};
    const std::vector<std::string> files = {shipped + "utf8_out.chs", shipped + "latin1_out.chs",
                                            level0_file};
    ASSERT_TRUE(CompileTranslationFiles(CompiledXlatPath(), files, {}));
    Area* a = AddArea("NET", kFmtFts1, kTypeNet);
    Current(a);
    const struct {
        const char* export_set;
        const char* chrs;
        const char* text;  // "Gr\x81\xE1e" of code page 437 as stored
    } cases[] = {
        {"UTF-8", "UTF-8 4",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"LATIN-1", "LATIN-1 2",
         "Gr\xFC\xDF"
         "e"},
        {"LATIN-0", nullptr,
         "Gr\xFC\xDF"
         "e"},
    };
    for (const auto& c : cases) {
        a->settings->xlat_export = c.export_set;
        auto m = Draft({2, 240, 5, 0}, {2, 240, 1, 0});
        CopyField(m->subject,
                  "Gr\x81\xE1"
                  "e");
        const char text[] =
            "Gr\x81\xE1"
            "e\r";
        std::memcpy(SetMsgText(*m, sizeof text), text, sizeof text);
        m->attr.word[1] |= w1::TOU;
        TextToLines(*m, 79, 0);
        SaveMsgAndCopies(256, *m);
        const auto stored = Stored(a, m->msgno);
        ASSERT_TRUE(stored) << c.export_set;
        const std::string body = stored->text ? stored->text : "";
        if (c.chrs) {
            EXPECT_STREQ(m->charset, c.chrs) << c.export_set;
            EXPECT_NE(body.find(std::string("\x01"
                                            "CHRS: ") +
                                c.chrs + "\r"),
                      std::string::npos)
                << c.export_set;
        }
        EXPECT_NE(body.find(std::string(c.text) + "\r"), std::string::npos) << c.export_set;
        EXPECT_STREQ(stored->subject, c.text) << c.export_set;
    }
}

}  // namespace
