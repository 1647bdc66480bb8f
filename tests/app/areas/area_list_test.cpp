/*
 * Exercises the global area list end to end: definition lines fill Areas, the list is written out
 * in one of three forms (definition text, last-read state file, packed bytes), and the result is
 * read into an emptied or second list and compared. A fixture swaps the cfg and importer globals
 * for its own objects and gives each test a private home directory. Snapshots are taken as plain
 * value copies, since Areas is cleared between writing and reading. Damaged or shortened input is
 * fed in as well, to pin down what a refused load leaves behind.
 */
#include "app/areas/area_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/areas/area_defs.h"
#include "app/config/compiled_fields.h"
#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "arealists/importer.h"
#include "lib/crc.h"

namespace fs = std::filesystem;

namespace {

class AreaListTest : public ::testing::Test {
  protected:
    // The order matters: cfg and importer must point at the fixture's own objects before the
    // reader is reset and definition lines are parsed, because those work on the globals. Areas is
    // global too and may still hold entries from an earlier test, so it is emptied here as well as
    // in TearDown.
    void SetUp() override {
        saved_cfg_ = cfg;
        saved_importer_ = importer;
        cfg = &rec_;
        importer = &imp_;
        ResetCfgReader();
        // The running test's name is part of the directory name, so tests of this fixture do not
        // share files even when they run at the same time.
        dir_ = fs::temp_directory_path() /
               ("vrn_arealist_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The state file later turns up in dir_ under AreaList::kLastreadName, so this path
        // decides where WriteLastread and ReadLastread work.
        rec_.paths.home_path = dir_.string() + "/";
        Areas.Clear();
        ResetAreaDefCounters();
    }
    // Areas outlives the fixture, so it is emptied while cfg still points at rec_; the saved
    // pointers go back before rec_ and imp_ are destroyed.
    void TearDown() override {
        Areas.Clear();
        cfg = saved_cfg_;
        importer = saved_importer_;
        fs::remove_all(dir_);
    }
    // Exact, case-sensitive search that returns the first match, or nullptr. The callers
    // dereference the result at once, so they must ask for an echo id they have defined.
    Area* find(AreaList& list, std::string_view echo) {
        for (std::size_t i = 0; i < list.count(); ++i)
            if (list.at(i)->echo_id() == echo) return list.at(i);
        return nullptr;
    }
    // Binary mode keeps the bytes as they are on disk, which the state file tests need for cutting
    // at exact offsets. A file that cannot be opened gives an empty string.
    std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    ConfigRecord rec_;
    area_importer imp_;
    ConfigRecord* saved_cfg_ = nullptr;
    area_importer* saved_importer_ = nullptr;
    fs::path dir_;
};

// Every field the area-definition list carries.
struct AreaFacts {
    // Owned strings rather than views: a snapshot has to survive the Clear() that comes before the
    // list is read back.
    std::string echo, desc, path;
    std::uint32_t format, type, group, board, originno;
    ftn_addr aka;
    std::uint32_t attr0;
    // Memberwise comparison: a field added here takes part in the checks at once, but facts() has
    // to fill it too.
    bool operator==(const AreaFacts&) const = default;
};

// Keeps list order, so comparing two results also checks that the areas come back in the same
// sequence.
std::vector<AreaFacts> facts(const AreaList& list) {
    std::vector<AreaFacts> out;
    for (std::size_t i = 0; i < list.count(); ++i) {
        const Area* a = list.at(i);
        out.push_back({std::string(a->echo_id()), std::string(a->description()),
                       std::string(a->path()), a->format(), a->cfg().type, a->cfg().groupid,
                       a->cfg().board, a->cfg().originno, a->cfg().aka, a->cfg().attr.word[0]});
    }
    return out;
}

TEST_F(AreaListTest, AreaDefinitionListReadsBackAsTheSameAreas) {
    CfgAddress("2:5020/1");
    // One origin to start with. The LETTER line brings a second, and reading that line again must
    // leave the count at 2, which the last check of this test relies on.
    rec_.ident.origins = {"Main origin"};
    CfgAreaDefLine("NETMAIL Netmail 0 NET OPUS /fido/net");
    CfgAreaSepLine("HEAD1 \"--- Echo areas ---\" 0 ECHO");
    // Covers quoting and numeric groups together: blanks inside quotes, escaped quotes, and #12,
    // which is stored as 0x8000 + 12 = 0x800C. A capital letter such as B is stored as its
    // character code instead, while the lower-case g on the next line yields group 0.
    CfgAreaDefLine(
        "\"ECHO WITH BLANK\" \"Say \\\"hi\\\" here\" #12 ECHO JAM \"/fido/my areas/x\" . (Pvt)");
    CfgAreaDefLine("LOWER Lower g LOCAL HUDSON 7 2:5/0");
    CfgAreaDefLine("LETTER Letter B EMAIL SQUISH /fido/sq/letter . () \"Second; origin\"");
    CfgAreaDefLine("PCBX Pcb 0 NEWS PCB \"\"");
    CfgAreaDefLine("BACKSL Desc 0 ECHO JAM /fido/b");
    // Set directly on the area, so that the description really ends in a backslash when the list
    // is written.
    Areas.at(Areas.count() - 1)->set_texts("BACKSL", "ends in \\", "/fido/b");
    const auto before = facts(Areas);
    // Six areas and one heading; headings occupy a list position like areas do.
    ASSERT_EQ(before.size(), 7u);
    EXPECT_EQ(before[2].desc, "Say \"hi\" here");
    EXPECT_EQ(before[2].group, 0x800Cu);
    EXPECT_EQ(before[3].group, 0u);
    EXPECT_EQ(before[4].group, static_cast<std::uint32_t>('B'));

    const fs::path inc = dir_ / "VIREAREA.INC";
    ASSERT_TRUE(WriteAreaDefList(Areas, inc.string()));
    const std::string text = slurp(inc);
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) all.push_back(line);
    ASSERT_EQ(all.size(), 7u) << text;
    // rfind with position 0 can match only at the start, so a result of 0 means the line begins
    // with this text.
    EXPECT_EQ(all[0].rfind("AREADEF NETMAIL ", 0), 0u) << all[0];
    EXPECT_EQ(all[1].rfind("AREASEP HEAD1 ", 0), 0u) << all[1];
    EXPECT_NE(all[1].find("Echo"), std::string::npos);
    EXPECT_EQ(all[1].find("Opus"), std::string::npos);  // a heading has no format, path or address
    EXPECT_NE(all[2].find(" #12 "), std::string::npos) << all[2];
    EXPECT_NE(all[0].find(" . "), std::string::npos) << all[0];  // the main address

    // Read back as configuration, into a fresh list and a fresh run.
    Areas.Clear();
    ResetAreaDefCounters();
    const std::string cfgfile = (dir_ / "test.cfg").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before ReadConfigText opens it.
    std::ofstream(cfgfile) << "INCLUDE " << inc.string() << "\n";
    ASSERT_TRUE(ReadConfigText(cfgfile));
    const auto after = facts(Areas);
    ASSERT_EQ(after.size(), before.size());
    auto expected = before;
    expected[6].desc = "ends in";  // a quoted text cannot end in a backslash
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], expected[i]) << all[i];
    EXPECT_EQ(rec_.ident.origins.size(), 2u);  // the origin of an area is not added twice
}

TEST_F(AreaListTest, StateFileRoundTripSkipsVanishedAreas) {
    for (const char* e : {"GONE", "A.ECHO", "B.ECHO", "UNSCANNED"}) {
        CfgAreaDefLine(std::string(e) + " d 0 ECHO JAM /m/" + e);
    }
    Areas.mark_names[3] = "My set";
    // Puts an area into a scanned state with known numbers. UpdateUnread comes after the count and
    // the last-read position because it derives the unread number from them: 10 messages with
    // position 4 leave 6. The personal list gets mark + 1, so the two number lists cannot be
    // mistaken for each other.
    auto prime = [](Area* a, std::uint32_t count, std::uint32_t lastread, std::uint32_t mark) {
        a->state |= kStateScanned;
        a->msg_count = count;
        a->driver().lastread_index = lastread;
        a->UpdateUnread();
        a->set_mark_set(3, true);
        a->marks.insert(mark);
        a->pm_list.insert(mark + 1);
    };
    // GONE is first in the file with numbers of its own (900, 901). If records were matched by
    // position, these would show up in another area.
    prime(find(Areas, "GONE"), 9, 1, 900);
    prime(find(Areas, "A.ECHO"), 10, 4, 100);
    prime(find(Areas, "B.ECHO"), 5, 5, 200);
    ASSERT_TRUE(Areas.WriteLastread());

    // Next run: GONE no longer exists and the order changed.
    Areas.Clear();
    // The directory changes from /m/ to /n/ as well, so the state has to be found by echo id and
    // not by path.
    for (const char* e : {"UNSCANNED", "B.ECHO", "A.ECHO"})
        CfgAreaDefLine(std::string(e) + " d 0 ECHO JAM /n/" + e);
    Areas.mark_names[3] = "(unused)";
    Areas.ReadLastread();
    EXPECT_EQ(Areas.mark_names[3], "My set");
    // The positions wait in the areas for the drivers, which are not made.
    for (const char* e : {"UNSCANNED", "B.ECHO", "A.ECHO"})
        EXPECT_FALSE(find(Areas, e)->has_driver()) << e;
    Area* a = find(Areas, "A.ECHO");
    // driver() is called only now, after has_driver() was found false for the three areas; the
    // waiting position must reach the driver at this point.
    EXPECT_EQ(a->driver().lastread_index, 4u);
    EXPECT_EQ(a->msg_count, 10u);
    EXPECT_EQ(a->last_unread, 6);
    // prime() put the areas into set 3 only. Set 0 follows the unread messages: A.ECHO has 6 and
    // is in it, B.ECHO with position 5 of 5 has none and is not.
    EXPECT_TRUE(a->in_mark_set(0));
    EXPECT_TRUE(a->in_mark_set(3));
    EXPECT_EQ(a->marks.numbers().size(), 1u);
    // at() counts from 1, so this is the first entry.
    EXPECT_EQ(a->marks.at(1), 100u);
    EXPECT_EQ(a->pm_list.at(1), 101u);
    Area* b = find(Areas, "B.ECHO");
    EXPECT_FALSE(b->in_mark_set(0));
    EXPECT_EQ(b->marks.at(1), 200u);
    EXPECT_FALSE(find(Areas, "UNSCANNED")->state & kStateScanned);
}

TEST_F(AreaListTest, StateFileOfAnotherKindOrCutShortChangesNothingBadly) {
    CfgAreaDefLine("A.ECHO d 0 ECHO JAM /m/a");
    CfgAreaDefLine("B.ECHO d 0 ECHO JAM /m/b");
    for (std::size_t i = 0; i < 2; ++i) {
        Area* x = Areas.at(i);
        x->state |= kStateScanned;
        x->msg_count = 7;
        x->marks.insert(70 + static_cast<std::uint32_t>(i));
    }
    Areas.mark_names[1] = "Saved";
    ASSERT_TRUE(Areas.WriteLastread());
    const fs::path file = dir_ / AreaList::kLastreadName;
    const std::string good = slurp(file);

    // Rebuilds both areas and the set name before each case, so that nothing restored by the
    // previous case can pass for a result of the next.
    auto fresh = [&] {
        Areas.Clear();
        CfgAreaDefLine("A.ECHO d 0 ECHO JAM /m/a");
        CfgAreaDefLine("B.ECHO d 0 ECHO JAM /m/b");
        Areas.mark_names[1] = "(unused)";
    };
    struct Case {
        std::string bytes;
        const char* name1;
        bool a_restored, b_restored;
    };
    std::string wrong = good;
    wrong[0] = 0x03;
    // 722 bytes. The case cut to 712 must leave set name 1 as it was, although part of the names
    // is present.
    const std::size_t head = 2 + 16 * 45;
    // Each case gives the file contents, the expected name of set 1 and whether each area gets its
    // state back. Losing 3 bytes at the end costs the second area its record, but the name and the
    // first area are still taken over.
    const Case cases[] = {
        {wrong, "(unused)", false, false},
        {good.substr(0, 1), "(unused)", false, false},
        {good.substr(0, head - 10), "(unused)", false, false},
        {good.substr(0, good.size() - 3), "Saved", true, false},  // the second record is cut
        {good, "Saved", true, true},
    };
    for (const Case& c : cases) {
        fresh();
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        Areas.ReadLastread();
        EXPECT_EQ(Areas.mark_names[1], c.name1) << c.bytes.size();
        // A count of 7 serves as the sign of a restored record, since a freshly defined area does
        // not have it.
        EXPECT_EQ(Areas.at(0)->msg_count == 7, c.a_restored) << c.bytes.size();
        EXPECT_EQ(Areas.at(1)->msg_count == 7, c.b_restored) << c.bytes.size();
        EXPECT_EQ(Areas.at(1)->marks.empty(), !c.b_restored) << c.bytes.size();
    }
}

TEST_F(AreaListTest, SameHashGoesToTheFirstArea) {
    CfgAreaDefLine("TWIN d 0 ECHO JAM /m/one");
    CfgAreaSepLine("TWIN \"heading\" 0 ECHO");
    // The file is written with the area in front of the heading and read with the heading in
    // front. The heading, now at 0, must keep count 0, and the area at 1 must get the 3 messages
    // back.
    Area* first = Areas.at(0);
    first->state |= kStateScanned;
    first->msg_count = 3;
    ASSERT_TRUE(Areas.WriteLastread());
    // A heading of the same name placed before it must not take its state.
    Areas.Clear();
    ResetAreaDefCounters();
    CfgAreaSepLine("TWIN \"heading\" 0 ECHO");
    CfgAreaDefLine("TWIN d 0 ECHO JAM /m/one");
    Areas.ReadLastread();
    EXPECT_EQ(Areas.at(0)->msg_count, 0u);
    EXPECT_EQ(Areas.at(1)->msg_count, 3u);
}

TEST_F(AreaListTest, StoredFormRoundTripsAndRefusesDamage) {
    CfgAddress("2:5020/1");
    CfgAreaDefLine("NETMAIL Netmail 0 NET OPUS /fido/net");
    CfgAreaSepLine("HEAD \"Heading\" 0 LOCAL");
    CfgAreaDefLine("ECHO1 Echo #3 ECHO JAM /fido/e1 . (Pvt)");
    Areas.scan_lists.add("Scan list", "/fido/list.txt");
    // flags are not part of AreaFacts, so they are set here and compared separately after the
    // load.
    Areas.at(2)->cfg().flags = kScanStart | kScanPersonal;
    std::vector<std::uint8_t> bytes;
    CfgOut out(bytes);
    Areas.Save(out);
    ASSERT_TRUE(out.ok());
    const auto before = facts(Areas);
    const std::uint32_t formats = Areas.formats_in_use;

    AreaList loaded;
    vbytes::ByteReader r(bytes);
    CfgIn in(r);
    ASSERT_TRUE(loaded.Load(in));
    EXPECT_EQ(facts(loaded), before);
    EXPECT_EQ(loaded.formats_in_use, formats);
    EXPECT_EQ(loaded.at(2)->cfg().flags, kScanStart | kScanPersonal);
    EXPECT_TRUE(loaded.at(1)->is_separator());
    ASSERT_EQ(loaded.scan_lists.count(), 1u);
    EXPECT_EQ(loaded.scan_lists.pairs[0].second, "/fido/list.txt");
    // A definition that comes after the load still finds the one it redefines.
    EXPECT_EQ(loaded.FindDuplicate("echo1", "/fido/other", 0, kFmtJam), 2);
    // A path match counts whatever the echo id, and ignores case: OTHER with the upper-cased path
    // finds area 0, just as echo1 found ECHO1 with a different path. A heading is no duplicate,
    // hence -1 for HEAD.
    std::string net_path(loaded.at(0)->path());
    for (char& c : net_path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(loaded.FindDuplicate("OTHER", net_path, 0, kFmtFts1), 0);
    EXPECT_EQ(loaded.FindDuplicate("HEAD", "/fido/head", 0, kFmtJam), -1);

    // One byte short, half the length and 3 bytes: wherever the input ends, Load must return false
    // and leave no partly filled list.
    for (std::size_t cut : {bytes.size() - 1, bytes.size() / 2, std::size_t{3}}) {
        AreaList broken;
        vbytes::ByteReader rr(bytes.data(), cut);
        CfgIn bad(rr);
        EXPECT_FALSE(broken.Load(bad)) << cut;
        EXPECT_EQ(broken.count(), 0u) << cut;
    }
}

// A list loaded with the storage of its bytes keeps its texts there: the
// storage lives as long as areas may point into it, changes of texts take
// buffers of their own and leave the stored bytes alone, and a stored form
// whose text block does not hold together is refused without keeping it.
TEST_F(AreaListTest, TextsLoadedInPlaceStayInTheStorageUntilChangedOrCleared) {
    CfgAreaDefLine("PCB1 One 0 ECHO PCB \"\"");
    CfgAreaSepLine("HEAD \"Heading\" 0 LOCAL");
    CfgAreaDefLine("ECHO1 Echo 0 ECHO JAM /fido/e1");
    Areas.at(0)->cfg().board = 7;
    std::vector<std::uint8_t> saved;
    CfgOut out(saved);
    Areas.Save(out);
    ASSERT_TRUE(out.ok());
    const auto before = facts(Areas);

    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(saved);
    // Observes the storage without keeping it alive, so expired() tells whether the list still
    // holds it.
    std::weak_ptr<const std::vector<std::uint8_t>> watch = bytes;
    AreaList loaded;
    {
        vbytes::ByteReader r(*bytes);
        CfgIn in(r);
        ASSERT_TRUE(loaded.Load(in, bytes));
    }
    const char* const lo = reinterpret_cast<const char*>(bytes->data());
    const char* const hi = lo + bytes->size();
    // The test gives up its own reference. From here lo and hi stay meaningful only because the
    // list keeps the storage.
    bytes.reset();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(facts(loaded), before);
    for (std::size_t i = 0; i < loaded.count(); ++i) {
        const char* text = loaded.at(i)->echo_id().data();
        EXPECT_TRUE(text >= lo && text < hi) << i;
    }

    // One change of a description and one of a path, on different areas. The untouched texts of
    // the same areas and the heading must still read correctly, and the stored bytes must equal
    // the saved copy.
    loaded.SetDescByEchoId("echo1", "Changed");
    loaded.LinkPcbConference(7, "/pcb/seven");
    EXPECT_EQ(loaded.at(2)->description(), "Changed");
    EXPECT_EQ(loaded.at(2)->path(), "/fido/e1");
    EXPECT_EQ(loaded.at(0)->path(), "/pcb/seven");
    EXPECT_EQ(loaded.at(1)->description(), "Heading");
    EXPECT_EQ(*watch.lock(), saved);
    loaded.Clear();
    EXPECT_TRUE(watch.expired());

    // The text block of the last area loses its last NUL.
    const std::string tail = std::string("/fido/e1") + '\0';
    auto at = std::search(saved.begin(), saved.end(), tail.begin(), tail.end());
    ASSERT_NE(at, saved.end());
    // The search text is 9 bytes, 8 characters and the NUL, so index 8 is the terminator.
    // Overwriting it leaves the last text without an end.
    at[static_cast<std::ptrdiff_t>(tail.size()) - 1] = 'x';
    bytes = std::make_shared<const std::vector<std::uint8_t>>(saved);
    watch = bytes;
    {
        vbytes::ByteReader r(*bytes);
        CfgIn in(r);
        // The list receives the last reference, so the expired watch below proves that a refused
        // load releases the storage.
        EXPECT_FALSE(loaded.Load(in, std::move(bytes)));
    }
    EXPECT_EQ(loaded.count(), 0u);
    EXPECT_TRUE(watch.expired());
}

TEST_F(AreaListTest, DescriptionsByEchoIdAndPcbConferences) {
    CfgAreaDefLine("DUP first 0 ECHO JAM /m/a");
    CfgAreaSepLine("DUP \"sep\" 0 ECHO");  // same echo id, not merged
    // The echo id is compared without regard to case, and the heading of the same name keeps its
    // own text.
    SetAreaDescByEchoId("dup", "Changed");
    EXPECT_EQ(Areas.at(0)->description(), "Changed");
    EXPECT_EQ(Areas.at(1)->description(), "sep");

    CfgAreaDefLine("PCB1 a 0 ECHO PCB /pcb/one");
    CfgAreaDefLine("PCB2 b 0 ECHO PCB /pcb/two");
    Areas.at(2)->cfg().board = 5;
    Areas.LinkPcbConference(5, "/pcb/two");  // board 5 has a path: the second area gets the number
    EXPECT_EQ(Areas.at(3)->cfg().board, 5u);
    EXPECT_EQ(Areas.at(2)->path(), "/pcb/one");
    // The opposite case: the number is known but its area has no path, so the path is filled in
    // rather than another area getting the number.
    CfgAreaDefLine("PCB3 c 0 ECHO PCB \"\"");
    Areas.at(4)->cfg().board = 9;
    Areas.LinkPcbConference(9, "/pcb/nine");
    EXPECT_EQ(Areas.at(4)->path(), "/pcb/nine");
}

}  // namespace
