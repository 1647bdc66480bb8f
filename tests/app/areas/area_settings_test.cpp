// Per-area settings: the global defaults, the group that overrides them, the
// mailing-list addressee, and the record's life with the area.
#include "app/areas/area_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/config/compiled_fields.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/text/line_model.h"
#include "ftn/area_groups.h"
#include "msgbase/area.h"
#include "tests/support/program_wiring.h"

namespace {

namespace fs = std::filesystem;

// A driver that only counts opens, so the area's open and close run through.
class SettingsCountingDriver : public SepArea {
  public:
    // Counts nested opens so that a settings record can be watched across several open and close
    // calls; close() stops at zero, so an unmatched close does not push the count below it.
    void open() override { ++open_count; }
    void close() override {
        if (open_count > 0) --open_count;
    }
};

// The fixture points the program's global pointers at its own records and puts the old ones back
// afterwards. A test fills rec_ and groups_, calls finish_groups(), makes an area, and then reads
// what ApplyGroupSettings stored in the area's settings. Group definitions must come before
// finish_groups(), because that call detaches the buffer their values are collected in.
class AreaSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_cfg_ = cfg;
        saved_groups_ = area_groups;
        saved_editor_ = editor_settings;
        // The hooks are saved by value, so whatever wiring a test installs does not stay behind
        // for the next one.
        saved_hooks_ = area_hooks;
        cfg = &rec_;
        area_groups = &groups_;
        editor_settings = &editor_;
        groups_.set_data_file(&data_);
        // The test's name is part of the directory name, so different tests do not share group
        // data files.
        dir_ = fs::temp_directory_path() /
               ("vcaset_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that stopped before TearDown may have left files here, and an old groups.veo would
        // be read as this test's data.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        rec_.paths.home_path = dir_.string() + "/";
        rec_.paths.group_compiled = "groups.veo";
        // The two addresses differ only in the point, and only the second has a point net. Areas
        // made by area() use point 7 by default, so a test can tell the area's own address from
        // the first one in the list.
        rec_.ident.akas.push_back({ftn_addr(2, 5020, 100, 0), "fidonet", 0});
        rec_.ident.akas.push_back({ftn_addr(2, 5020, 100, 7), "fidonet", 31000});
    }
    void TearDown() override {
        cfg = saved_cfg_;
        area_groups = saved_groups_;
        editor_settings = saved_editor_;
        area_hooks = saved_hooks_;
        // These globals may still refer to objects of this test, which are destroyed with the
        // fixture right after TearDown.
        line_model_settings = nullptr;
        CurrentArea = nullptr;
        fs::remove_all(dir_);
    }
    // Makes an area that areas_ owns. Each one is allocated separately, so a returned reference
    // stays valid when the vector grows. The group argument is a letter code such as 'B', or
    // 0x8000 plus a number for a numbered group; 0 means no group.
    Area& area(const std::string& echo, std::uint32_t type, std::uint32_t group = 0,
               ftn_addr aka = ftn_addr(2, 5020, 100, 7)) {
        auto a = std::make_unique<Area>(std::make_unique<SettingsCountingDriver>());
        a->set_texts(echo, "desc", "/nowhere");
        a->cfg().type = type;
        a->cfg().groupid = group;
        a->cfg().aka = aka;
        areas_.push_back(std::move(a));
        return *areas_.back();
    }
    // Ends the group definitions: the values go to the data file in the home directory.
    void finish_groups() {
        // Once the memory buffer is detached, the values have to come from the file named in
        // rec_.paths, so applying settings takes the same route through the disk as a configured
        // group file. The temporary stream closes at the end of its statement, which leaves the
        // file complete before this returns.
        groups_.prepare();
        groups_.set_data_file(nullptr);
        std::ofstream(dir_ / "groups.veo", std::ios::binary)
            .write(reinterpret_cast<const char*>(data_.bytes.data()),
                   static_cast<std::streamsize>(data_.bytes.size()));
    }
    // Stores a number as four bytes, lowest first: 0x01020304 becomes 04 03 02 01. A failed
    // assertion here or in text() only leaves the helper; the test is marked as failed but goes
    // on.
    void number(int kind, std::int32_t v) {
        const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                   std::uint8_t(v >> 24)};
        ASSERT_TRUE(groups_.add_item(kind, b));
    }
    void text(int kind, const std::string& v) { ASSERT_TRUE(groups_.add_string_item(kind, v)); }
    // The reference points into the area's record and is good until release() or the closing of
    // the area. Applying again without release() refills the same record. The mode tells
    // ApplyGroupSettings who asks, and some group values depend on it.
    AreaSettings& apply(Area& a, int mode = 0) {
        ApplyGroupSettings(a, mode);
        EXPECT_NE(a.settings, nullptr);
        return *a.settings;
    }
    // Areas that were never opened get no close to free their record, so the test does it.
    // Clearing the pointer makes the next apply() build a new record instead of touching the
    // deleted one.
    void release(Area& a) {
        delete a.settings;
        a.settings = nullptr;
    }

    ConfigRecord rec_;
    vgroups groups_{55, 81};
    memory_group_data data_;
    EditorSettings editor_;
    std::vector<std::unique_ptr<Area>> areas_;
    fs::path dir_;
    ConfigRecord* saved_cfg_ = nullptr;
    vgroups* saved_groups_ = nullptr;
    EditorSettings* saved_editor_ = nullptr;
    AreaHooks saved_hooks_;
};

TEST_F(AreaSettingsTest, GlobalValuesAndTheAreasOwnAddress) {
    rec_.ident.origins = {"First origin", "Second origin"};
    rec_.ident.users.push_back({"Joe Point", {}});
    rec_.ident.taglines = {"A tagline"};
    rec_.editor_kw.templates = {{"none.tpl", "", {}}, {"chosen.tpl", "", {}}};
    rec_.editor_kw.template_current = 1;
    rec_.editor_kw.gif_names = {"PIC", "OTHER"};
    rec_.editor_kw.gif_current = 1;
    // One editor flag is set and another left alone, so hard_breaks and name_case show that each
    // is carried over separately.
    editor_.set_flag(EditorSettings::HardBreaks, true);
    finish_groups();

    Area& a = area("FIDO.TEST", kTypeEcho);
    // Origin numbers count from zero, so 1 picks "Second origin". template_current and gif_current
    // pick the second entries in the same way.
    a.cfg().originno = 1;
    AreaSettings& s = apply(a);
    EXPECT_EQ(s.address, ftn_addr(2, 5020, 100, 7));
    EXPECT_EQ(s.domain, "fidonet");
    EXPECT_EQ(s.point_net, 31000);
    EXPECT_EQ(s.user_address, s.address);
    EXPECT_EQ(s.origin, "Second origin");
    EXPECT_EQ(s.user_name, "Joe Point");
    EXPECT_EQ(s.tagline, "A tagline");
    EXPECT_EQ(s.template_file, "chosen.tpl");
    EXPECT_EQ(s.gif, "OTHER");
    EXPECT_EQ(s.hard_breaks, 1);
    EXPECT_EQ(s.name_case, 0);
    // This value and the tearline, addressee, quote display and twit action below are not set by
    // the test, so they pin the defaults.
    EXPECT_EQ(s.quote_prefix, " FL> ");
    EXPECT_EQ(s.tearline, "@longpid @version");
    EXPECT_EQ(s.default_to, "All");
    EXPECT_EQ(s.show_quotes, 1);
    EXPECT_EQ(s.twit_action, 2);
    release(a);

    // The first template is no choice, and an origin number past the list gives none.
    rec_.editor_kw.template_current = 0;
    a.cfg().originno = 5;
    AreaSettings& t = apply(a);
    EXPECT_EQ(t.template_file, "");
    EXPECT_EQ(t.origin, "");
    release(a);
}

TEST_F(AreaSettingsTest, ControlInfoAndAddressMatchingFollowTheAreaType) {
    // Five different values, in the order e-mail, news, net, echo, local, so the result shows
    // which entry was picked.
    rec_.editor_kw.control_info = {10, 11, 12, 13, 14};
    rec_.switches[Sw::AkaPickNet] = 1;
    rec_.switches[Sw::AkaPickEcho] = 0;
    rec_.switches[Sw::AkaPickLocal] = 1;
    finish_groups();
    struct Case {
        std::uint32_t type;
        std::int32_t control_info;
        std::int32_t aka_match;
    };
    // With its switch on, a type yields its own type bit as aka_match; echo yields 0 because its
    // switch is off. The last case has two type bits: the e-mail entry decides the control
    // information (10), while the net bit still turns on address matching.
    const Case cases[] = {
        {kTypeEmail, 10, 0}, {kTypeNews, 11, 0},           {kTypeNet, 12, kTypeNet},
        {kTypeEcho, 13, 0},  {kTypeLocal, 14, kTypeLocal}, {kTypeNet | kTypeEmail, 10, kTypeNet},
    };
    for (const Case& c : cases) {
        Area& a = area("AREA", c.type);
        AreaSettings& s = apply(a);
        EXPECT_EQ(s.control_info, c.control_info) << c.type;
        EXPECT_EQ(s.aka_match, c.aka_match) << c.type;
        release(a);
    }
}

TEST_F(AreaSettingsTest, GroupValuesOverrideTheDefaults) {
    rec_.ident.origins = {"Global origin"};
    std::ofstream(dir_ / "names.txt") << "Random One\nRandom Two\n";
    groups_.add_group("FIDO.*");
    // Several taglines in one group are alternatives, and each apply() draws one of them.
    text(SetKind::Tagline, "Tag one");
    text(SetKind::Tagline, "Tag two");
    text(SetKind::Tagline, "Tag three");
    // Kinds that never draw random lines keep a leading '@'.
    text(SetKind::Origin, "@names.txt");
    text(SetKind::Tearline, "@names.txt");
    // For the user name the same text does name a file, and a random line of it is used.
    text(SetKind::UserName, "@names.txt");
    text(SetKind::Attributes, "PVT CRA");
    text(SetKind::QuotePrefix, "a prefix longer than its room");
    number(SetKind::ShowQuotes, 0);
    number(SetKind::CopyNoAsk, 1);
    finish_groups();

    Area& a = area("FIDO.SYSOP", kTypeEcho);
    std::set<std::string> taglines, names;
    // Sixty draws make a missing value practically impossible: with even odds, the chance that one
    // of three taglines never appears is about 3 * (2/3)^60, below one in a billion.
    for (int i = 0; i < 60; ++i) {
        AreaSettings& s = apply(a);
        taglines.insert(s.tagline);
        names.insert(s.user_name);
    }
    EXPECT_EQ(taglines, (std::set<std::string>{"Tag one", "Tag two", "Tag three"}));
    EXPECT_EQ(names, (std::set<std::string>{"Random One", "Random Two"}));
    // Drawing a line from names.txt leaves a companion file with the extension sdx beside it.
    EXPECT_TRUE(fs::exists(dir_ / "names.sdx"));

    AreaSettings& s = *a.settings;
    EXPECT_EQ(s.origin, "@names.txt");
    EXPECT_EQ(s.tearline, "@names.txt");
    // The prefix is cut to its first nine characters, the trailing space included.
    EXPECT_EQ(s.quote_prefix, "a prefix ");
    EXPECT_EQ(s.show_quotes, 0);
    EXPECT_EQ(s.copy_no_ask, 1);
    // The expected value starts from the echo default and parses the group's text over it, the
    // type's default being the base for the group's attributes.
    ftn_attr want = rec_.editor_kw.attr_echo;
    want.parse("PVT CRA");
    EXPECT_EQ(s.attributes.word[0], want.word[0]);
    EXPECT_EQ(s.attributes.word[1], want.word[1]);
    release(a);

    // The viewing settings are the reader's only; the writer keeps the global ones.
    EXPECT_EQ(apply(a, 103).show_quotes, 1);
    release(a);

    // An area of no group keeps the global values.
    Area& other = area("LOCAL.AREA", kTypeLocal);
    AreaSettings& o = apply(other);
    EXPECT_EQ(o.origin, "Global origin");
    EXPECT_EQ(o.show_quotes, 1);
    release(other);
}

TEST_F(AreaSettingsTest, GroupAddressAndGatewayRecords) {
    groups_.add_group("FIDO.*");
    ConfigAka aka{ftn_addr(21, 1, 2, 3), "othernet", 777};
    std::vector<std::uint8_t> stored;
    // The address is written by the configuration's own serializer, so the group item has the
    // layout the reader expects.
    CfgOut out(stored);
    out(aka);
    ASSERT_TRUE(groups_.add_item(SetKind::Address, stored));
    // A gateway record is a name field of fixed width, padded with zeros, followed by zone, net,
    // node and point as 16-bit numbers, low byte first. Net 5020 is 0x139C and is stored as 9C 13.
    std::vector<std::uint8_t> gateway(AreaSettings::kGatewayName, 0);
    const std::string gate_name = "Gate keeper";
    std::copy(gate_name.begin(), gate_name.end(), gateway.begin());
    for (std::uint16_t part : {2, 5020, 9, 0}) {
        gateway.push_back(std::uint8_t(part));
        gateway.push_back(std::uint8_t(part >> 8));
    }
    ASSERT_TRUE(groups_.add_item(SetKind::Gateway, gateway));
    finish_groups();

    Area& a = area("FIDO.TEST", kTypeEcho);
    AreaSettings& s = apply(a);
    EXPECT_EQ(s.address, ftn_addr(21, 1, 2, 3));
    EXPECT_EQ(s.domain, "othernet");
    EXPECT_EQ(s.point_net, 777);
    // The group's address replaces the area's own in both fields.
    EXPECT_EQ(s.user_address, s.address);
    EXPECT_EQ(s.gateway_name, "Gate keeper");
    EXPECT_EQ(s.gateway_addr, ftn_addr(2, 5020, 9, 0));
    release(a);
}

TEST_F(AreaSettingsTest, GroupUserNameWithAnAddress) {
    struct Case {
        const char* value;
        int mode;
        const char* name;
        ftn_addr addr;
    };
    const ftn_addr own(2, 5020, 100, 7);
    // The nonzero modes here split an address off the name, while mode 0 keeps the text whole. In
    // "300/5" the missing zone becomes 2 and the point 0, not the area's 7. Text after a comma
    // that is no address is dropped and the area's address stays, but "Agent 007" has no comma and
    // keeps its number.
    const Case cases[] = {
        {"John Smith 2:5020/200", 103, "John Smith", ftn_addr(2, 5020, 200, 0)},
        {"John Smith 2:5020/200", 0, "John Smith 2:5020/200", own},
        {"John Smith,  300/5", 256, "John Smith", ftn_addr(2, 300, 5, 0)},
        {"  John Smith  ", 109, "John Smith", own},
        {"John Smith, nonsense", 111, "John Smith", own},
        {"Agent 007", 112, "Agent 007", own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Each case needs fresh groups. The new object has no data file yet, and old bytes would
        // shift or mix with the new values, so the buffer is emptied and attached again.
        groups_ = vgroups(55, 81);
        data_.bytes.clear();
        groups_.set_data_file(&data_);
        groups_.add_group("NET");
        text(SetKind::UserName, c.value);
        finish_groups();
        Area& a = area("NET", kTypeNet);
        AreaSettings& s = apply(a, c.mode);
        EXPECT_EQ(s.user_name, c.name);
        EXPECT_EQ(s.user_address, c.addr);
        EXPECT_EQ(s.address, c.addr);
        release(a);
    }
}

TEST_F(AreaSettingsTest, GroupLetterAgainstEchoIdGroup) {
    struct Case {
        const char* what;
        std::vector<std::string> groups;  // in order; each group's tagline is its name
        int group_by_letter;
        const char* want;
    };
    // The area is FIDO.TEST with group letter B, so "B" matches by letter and "FIDO.*" by echo id,
    // and the first match in order of definition wins. With group_by_letter at 0 the letter is
    // ignored and "FIDO.*" wins although "B" stands first.
    const Case cases[] = {
        {"letter group first wins", {"B", "FIDO.*"}, 1, "B"},
        {"echo-id group first wins", {"FIDO.*", "B"}, 1, "FIDO.*"},
        {"letter group alone", {"B"}, 1, "B"},
        {"letter use switched off", {"B", "FIDO.*"}, 0, "FIDO.*"},
        {"a '*' group first is the echo-id group too", {"*", "FIDO.*"}, 1, "*"},
        {"a '*' group never wins through the letter", {"FIDO.*", "*"}, 1, "FIDO.*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        groups_ = vgroups(55, 81);
        data_.bytes.clear();
        groups_.set_data_file(&data_);
        for (const std::string& g : c.groups) {
            groups_.add_group(g);
            text(SetKind::Tagline, g);
        }
        finish_groups();
        rec_.group_by_letter = c.group_by_letter;
        Area& a = area("FIDO.TEST", kTypeEcho, 'B');
        EXPECT_EQ(apply(a).tagline, c.want);
        release(a);
    }
}

TEST_F(AreaSettingsTest, MailingListAddresseeAndNumberedGroup) {
    // The first list has no reply address, so its list address is used; the second has one, which
    // is preferred.
    rec_.screen.mail_lists.push_back({"list.one", "list@host", "", 0});
    rec_.screen.mail_lists.push_back({"LIST.TWO", "list2@host", "reply@host", 0});
    groups_.add_group("#12");
    text(SetKind::DefaultTo, "Group addressee");
    finish_groups();
    struct Case {
        const char* echo;
        const char* want;
    };
    // List names match whatever their case, and a matching list beats the group's addressee. The
    // area number 0x8000 + 12 belongs to group "#12", which supplies the addressee for "OTHER"
    // only.
    const Case cases[] = {
        {"LIST.ONE", "list@host"}, {"list.two", "reply@host"}, {"OTHER", "Group addressee"}};
    for (const Case& c : cases) {
        Area& a = area(c.echo, kTypeEmail, 0x8000u + 12);
        EXPECT_EQ(apply(a).default_to, c.want) << c.echo;
        release(a);
    }
}

TEST_F(AreaSettingsTest, MissingGroupDataKeepsTheGlobalValues) {
    rec_.ident.taglines = {"Global tag"};
    groups_.add_group("FIDO.*");
    text(SetKind::Tagline, "Group tag");
    finish_groups();
    // The group is still defined in memory and still matches the area, but its values are gone
    // with the file. Applying it must then fall back to the global tagline.
    fs::remove(dir_ / "groups.veo");
    Area& a = area("FIDO.TEST", kTypeEcho);
    EXPECT_EQ(apply(a).tagline, "Global tag");
    release(a);
}

TEST_F(AreaSettingsTest, RecordLivesWhileTheAreaIsOpen) {
    rec_.ident.taglines = {"Global tag"};
    rec_.editor_kw.templates = {{"none.tpl", "", {}}, {"one.tpl", "", {}}, {"two.tpl", "", {}}};
    rec_.editor_kw.template_current = 1;
    groups_.add_group("FIDO.*");
    text(SetKind::Tagline, "Group tag");
    finish_groups();
    // The wiring connects the area's open and close to the settings, so from here the record is
    // made and freed without apply() or release().
    const ProgramWiring wired;

    Area& a = area("FIDO.TEST", kTypeEcho);
    a.Open();
    ASSERT_NE(a.settings, nullptr);
    EXPECT_EQ(a.settings->tagline, "Group tag");
    AreaSettings* first = a.settings;
    a.Open();
    EXPECT_EQ(a.settings, first);
    // Applying again keeps the record and renews its template from the global choice.
    rec_.editor_kw.template_current = 2;
    ApplyGroupSettings(a, 0);
    EXPECT_EQ(a.settings, first);
    EXPECT_EQ(a.settings->template_file, "two.tpl");
    a.Close();
    EXPECT_EQ(a.settings, first);
    // Two opens need two closes: the first leaves the record in place, and only this one frees it
    // and clears the pointer.
    a.Close();
    EXPECT_EQ(a.settings, nullptr);
}

// The area's switches for a leading Internet header block, requoting wrapped
// quotes and keeping the tagline reach the line model of the open area, from
// the global value and from the area's group.
TEST_F(AreaSettingsTest, TheLineModelReadsTheAreasSwitches) {
    // The three numbers are the switch values to set; the three flags are what the resulting lines
    // must show.
    struct Case {
        const char* name;
        bool by_group;
        std::int32_t to_line, quote_wrap, tagline;
        bool header, requoted, tagline_kept;
    };
    const Case cases[] = {
        {"defaults", false, 0, 1, 1, false, true, true},
        {"global switches turned", false, 1, 0, 0, true, false, false},
        {"group switches turned", true, 1, 0, 0, true, false, false},
    };
    // At width 14 the quoted line has to wrap after "two". Requoted, the next line is " MR>
    // three", since adding "four" would make 15 characters; without requoting "three four" fits on
    // one line. The first line and the empty one after it form the possible header block.
    const std::string text = "To: j@x.org\r\r MR> one two three four\rbody\r... my tag";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning a new record keeps the address that cfg points to, but it also wipes the paths
        // from SetUp, so they are set again.
        rec_ = ConfigRecord{};
        rec_.paths.home_path = dir_.string() + "/";
        rec_.paths.group_compiled = "groups.veo";
        groups_ = vgroups{55, 81};
        data_ = memory_group_data{};
        groups_.set_data_file(&data_);
        if (c.by_group) {
            groups_.add_group("FIDO.*");
            number(SetKind::InternetToLine, c.to_line);
            number(SetKind::QuoteWrap, c.quote_wrap);
            number(SetKind::TaglineAppend, c.tagline);
        } else {
            rec_.screen.internet_to_line = c.to_line;
            rec_.editor_kw.quote_wrap = c.quote_wrap;
            rec_.ident.tagline_append = c.tagline;
        }
        finish_groups();
        const ProgramWiring wired;
        Area& a = area("FIDO.TEST", kTypeEcho);
        a.Open();
        // The line model takes its switches from the current area, so this must be set before
        // TextToLines runs.
        CurrentArea = &a;

        MessageRecord msg;
        std::memcpy(SetMsgText(msg, text.size() + 1), text.c_str(), text.size() + 1);
        TextToLines(msg, 14, 0);
        std::vector<LineRecord*> lines;
        for (LineRecord* l = msg.lines; l; l = l->next) lines.push_back(l);
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ((lines[0]->flags & LINE_KLUDGE) != 0, c.header) << lines[0]->text;
        EXPECT_EQ((lines[1]->flags & LINE_KLUDGE) != 0, c.header);
        EXPECT_STREQ(lines[3]->text, c.requoted ? " MR> three" : "three four");
        EXPECT_STREQ(msg.tagline, c.tagline_kept ? "my tag" : "");
        CurrentArea = nullptr;
        a.Close();
    }
}

}  // namespace
