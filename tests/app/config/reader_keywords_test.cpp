// Reader, message-list and header-display keywords.
#include "app/config/reader_keywords.h"

#include <gtest/gtest.h>

#include <string>

#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "ftn/area_groups.h"
#include "lib/crc.h"

namespace {

// Feeds single configuration lines to the keyword dispatcher and checks what arrives in the reader
// part of a ConfigRecord. The fixture points the global cfg at its own record, so what
// DispatchKeyword stores through cfg can be read from rec_. line() splits a line into keyword and
// value, hashes the keyword and dispatches it. The dispatcher also accepts values it then ignores,
// so the tests look at the stored fields instead of relying on the returned true. The group test
// redirects area_groups and CfgParse.in_group as well, and both are global state that must be put
// back.
class ReaderKeywords : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = cfg;
        cfg = &rec_;
        ResetCfgReader();
        CfgErrorCount = 0;
    }
    void TearDown() override {
        cfg = saved_;
        // CfgParse outlives the fixture. If in_group stayed set, the keywords of the next test
        // would go to an area group and rec_ would keep its defaults.
        CfgParse.in_group = false;
    }
    // The text is taken by value because keyword_crc16 works with mutable pointers into it.
    // keyword starts as null and is set by that call, so it must run before keyword[0] is read.
    void line(std::string text) {
        char* keyword = nullptr;
        char* value = text.data();
        const std::uint16_t hash = keyword_crc16(keyword, value);
        EXPECT_TRUE(DispatchKeyword(hash, keyword[0], value)) << text;
    }
    ConfigRecord rec_;
    ConfigRecord* saved_ = nullptr;
};

TEST_F(ReaderKeywords, PlacesAndMarginFollowTheScreenWidth) {
    line("DISPLAYDATEFIELD -20 20");
    line("DISPLAYNODEFIELD 44");  // a missing width reads as 0
    line("DISPLAYMARGIN 0");
    AdjustReaderWidths(rec_.reader, 80);
    EXPECT_EQ(rec_.reader.date_field.pos, 60);
    // A negative position counts from the right edge: -20 on a screen of 80 columns gives 80 - 20
    // = 60.
    EXPECT_EQ(rec_.reader.date_field.width, 20);
    EXPECT_EQ(rec_.reader.node_field.width, 0);
    // A margin of 0 means the full screen width.
    EXPECT_EQ(rec_.reader.margin, 80);

    line("DISPLAYMARGIN 200");
    AdjustReaderWidths(rec_.reader, 80);
    EXPECT_EQ(rec_.reader.margin, 80);
    EXPECT_EQ(rec_.reader.margin_cfg, 200);  // the configured value stays for the cache
}

TEST_F(ReaderKeywords, TwitSenders) {
    line("ADDRESS 2:201/330");
    // A value without an address is stored with four wildcards, so the entry fits that name at any
    // address.
    const ftn_addr wild(ftn_wild_any, ftn_wild_any, ftn_wild_any, ftn_wild_any);
    struct Case {
        const char* value;
        const char* name;
        ftn_addr addr;
    } cases[] = {
        {"John Doe", "John Doe", wild},
        {"John Doe 2:201/331", "John Doe", ftn_addr(2, 201, 331, 0)},
        {"Henry 8th", "Henry 8th", wild},     // a digit that names no net is part of the name
        {"3:3/3", "", ftn_addr(3, 3, 3, 0)},  // every sender of that address
    };
    for (const Case& c : cases) {
        // Without the clear, entries would pile up over the cases, and neither the size of 1 nor
        // index 0 would belong to the line just read.
        rec_.reader.twits.clear();
        line(std::string("TWITSENDER ") + c.value);
        ASSERT_EQ(rec_.reader.twits.size(), 1u) << c.value;
        const TwitEntry& t = rec_.reader.twits[0];
        EXPECT_EQ(t.name, c.name) << c.value;
        EXPECT_EQ(t.addr, c.addr) << c.value;
    }
    line("TWITSENDER " + std::string(50, 'x'));
    EXPECT_EQ(rec_.reader.twits.back().name, std::string(TwitEntry::kNameWidth, 'x'));
}

TEST_F(ReaderKeywords, WordValuesAndTheirFallbacks) {
    struct Case {
        const char* line;
        // Points into rec_.reader, so the field is read after the line has run and not when the
        // table is built.
        const std::int32_t* field;
        std::int32_t want;
    };
    const CfgReader& r = rec_.reader;
    // The order of the rows matters, since they share one record: "sideways" expects the 2 that
    // "top" stored one row earlier.
    const Case cases[] = {
        {"TWITACTION yes", &r.twit_action, 1},
        {"TWITACTION no", &r.twit_action, 2},
        {"TWITACTION ignore", &r.twit_action, 4},
        {"MARKEDDEFAULT Previous", &r.marked_default, 2},
        {"MARKEDDEFAULT Sometimes", &r.marked_default, -1},
        {"LISTDATECOLUMN arrived", &r.list_date_column, 2},
        {"LISTDATECOLUMN No", &r.list_date_column, 0},
        {"LISTDATECOLUMN Yes", &r.list_date_column, 1},
        {"DISPLAYLISTCURSOR top", &r.list_cursor, 2},
        {"DISPLAYLISTCURSOR sideways", &r.list_cursor, 2},  // unknown: unchanged
        {"DISPLAYMSGSIZE LINES", &r.msg_size, 3},
        {"DISPLAYATTACHSIZE LINES", &r.attach_size, 2},  // not one of its words
        {"REPLYLINKING Direct", &r.reply_linking, 1},
        {"DISPLAYTABSIZE 0", &r.tab_size, 4},  // no stop below 1
        {"DISPLAYTABSIZE -3", &r.tab_size, 4},
        {"DISPLAYTABSIZE 8", &r.tab_size, 8},
    };
    for (const Case& c : cases) {
        line(c.line);
        EXPECT_EQ(*c.field, c.want) << c.line;
    }
}

TEST_F(ReaderKeywords, FileRequestOptionsAndExtensions) {
    line("FREQOPTIONS SORT NOTFROMTOP");
    EXPECT_EQ(rec_.reader.freq_options, FreqOpt::Sort);
    // Setting the bit by hand gives NOTFROMTOP something to clear, so the result of 0 shows a
    // removal and not a bit that was never set.
    rec_.reader.freq_options = FreqOpt::FromTop;
    line("FREQOPTIONS NOTFROMTOP");
    EXPECT_EQ(rec_.reader.freq_options, 0);

    const std::size_t builtin = rec_.reader.freq_extensions.size();
    ASSERT_EQ(builtin, 17u);
    line("FREQEXTENSION .zip .ABC");  // a listed word ends the keyword
    EXPECT_EQ(rec_.reader.freq_extensions.size(), builtin);
    // A comma separates words as a blank does. .ABC is new and is added, .ZIP is already listed
    // and ends the keyword, so .DEF is not read and the list grows by one.
    line("FREQEXTENSION .ABC,.ZIP .DEF");
    ASSERT_EQ(rec_.reader.freq_extensions.size(), builtin + 1);
    EXPECT_EQ(rec_.reader.freq_extensions.back(), ".ABC");
    line("FREQEXTENSION .LONGER");
    // An extension is cut to four characters, the dot included.
    EXPECT_EQ(rec_.reader.freq_extensions.back(), ".LON");

    line("TWITSUBJECT \"\"");  // would filter every message
    EXPECT_TRUE(rec_.reader.twit_subjects.empty());
}

TEST_F(ReaderKeywords, GroupBlockChangesOnlyTheGroup) {
    vgroups groups(55, 81);
    memory_group_data data;
    groups.set_data_file(&data);
    groups.add_group("FIDO.*");
    vgroups* saved = area_groups;
    area_groups = &groups;
    // While in_group is set, the keywords below store into the group just added to area_groups
    // instead of into cfg.
    CfgParse.in_group = true;
    line("LISTDATECOLUMN Received");
    line("SHOWQUOTES No");
    line("TWITACTION Kill");
    line("SEARCHTEXT \"group text\"");
    CfgParse.in_group = false;
    area_groups = saved;

    // A freshly built CfgReader supplies the expected values, so a group keyword that leaked into
    // the record would show as a difference.
    const CfgReader defaults;
    EXPECT_EQ(rec_.reader.list_date_column, defaults.list_date_column);
    EXPECT_EQ(rec_.reader.show_quotes, defaults.show_quotes);
    EXPECT_EQ(rec_.reader.twit_action, defaults.twit_action);
    EXPECT_TRUE(rec_.reader.search_text.empty());

    groups.prepare();
    ASSERT_NE(groups.select_by_area("FIDO.TEST"), nullptr);
    std::uint8_t b[4];
    // Items come back as four bytes, lowest first. The top byte is made unsigned before the shift
    // by 24, as a value of 128 or more would not fit a signed int there.
    auto number = [&](int kind) {
        EXPECT_EQ(groups.get_item(kind, b, 0), 1) << kind;
        return std::int32_t(b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24);
    };
    // Received is stored as 3, No as 0 and Kill as 5, each under the item number of its keyword.
    EXPECT_EQ(number(22), 3);
    EXPECT_EQ(number(51), 0);
    EXPECT_EQ(number(46), 5);
    std::string text;
    EXPECT_EQ(groups.get_string_item(37, text, 0), 1);
    EXPECT_EQ(text, "group text");
}

}  // namespace
