// Identity keywords: addresses, user names, origins, robot names, address
// macros and matches, the Internet identity, and values inside GROUP blocks.
#include "app/config/identity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "ftn/area_groups.h"
#include "lib/crc.h"

namespace {

// Points the global cfg at a record owned by the test, because the handlers are given no record
// and write through cfg. TearDown must put the old pointer back before rec_ is destroyed.
class IdentityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = cfg;
        cfg = &rec_;
        ResetCfgReader();
        CfgErrorCount = 0;
    }
    void TearDown() override {
        cfg = saved_;
        CfgParse.in_group = false;
    }
    // Runs one configuration line as the reader would.
    void line(std::string text) {
        // keyword starts null and is read right after the call, so keyword_crc16 has to set it.
        // The by-value parameter gives each call its own writable buffer.
        char* keyword = nullptr;
        char* value = text.data();
        const std::uint16_t hash = keyword_crc16(keyword, value);
        // True does not mean that the value was usable: a blank ADDRESS and an ADDRMACRO with a
        // single field must pass here too.
        EXPECT_TRUE(DispatchKeyword(hash, keyword[0], value)) << text;
    }
    ConfigRecord rec_;
    ConfigRecord* saved_ = nullptr;
};

TEST_F(IdentityTest, AddressesAndPartialAkas) {
    line("ADDRESS 2:201/330.5,100");
    line("ADDRESS 2:201/330.5");  // the same address again adds nothing
    // Missing parts come from the main address, the first one stored, so the full ADDRESS line
    // must come first. With 2:201/330.5 there, .7 becomes 2:201/330.7, while /331 keeps zone 2 and
    // net 201 but gets point 0.
    line("AKA .7");
    line("aka /331");
    line("AKA 3:3/3@othernet");
    line("ADDRESS");  // blank: ignored
    const auto& a = rec_.ident.akas;
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].addr, ftn_addr(2, 201, 330, 5));
    EXPECT_EQ(a[0].point_net, 100);
    EXPECT_EQ(a[1].addr, ftn_addr(2, 201, 330, 7));
    EXPECT_EQ(a[1].point_net, 0);
    EXPECT_EQ(a[2].addr, ftn_addr(2, 201, 331, 0));
    EXPECT_EQ(a[3].addr, ftn_addr(3, 3, 3, 0));
    EXPECT_EQ(a[3].domain, "othernet");
}

TEST_F(IdentityTest, TextWithoutAnAddressAddsNone) {
    // Net 0 is no address: it must not become the main address.
    CfgAddress("garbage");
    CfgAddress(",12");
    EXPECT_TRUE(rec_.ident.akas.empty());
}

TEST_F(IdentityTest, UserNames) {
    line("USERNAME John Doe");
    // The comma ends the name, and the quotes around the whole value are dropped. No main address
    // exists yet, so this one is stored in akas too, and the .9 below is completed from it to
    // 2:201/330.9.
    line("USERNAME \"Mary Major, 2:201/330\"");  // first address also becomes the main one
    line("USERNAME Ann Other 2:201/331.2");
    line("USERNAME JOHN doe 2:2/2");  // same name in other case: ignored
    line("USERNAME Bob, .9");         // partial address over the main address
    line("USERNAME " + std::string(50, 'n'));
    const auto& u = rec_.ident.users;
    ASSERT_EQ(u.size(), 5u);
    const ftn_addr wild(ftn_wild_any, ftn_wild_any, ftn_wild_any, ftn_wild_any);
    EXPECT_EQ(u[0].name, "John Doe");
    EXPECT_EQ(u[0].addr, wild);
    EXPECT_EQ(u[1].name, "Mary Major");
    EXPECT_EQ(u[1].addr, ftn_addr(2, 201, 330, 0));
    EXPECT_EQ(u[2].name, "Ann Other");
    EXPECT_EQ(u[2].addr, ftn_addr(2, 201, 331, 2));
    EXPECT_EQ(u[3].name, "Bob");
    EXPECT_EQ(u[3].addr, ftn_addr(2, 201, 330, 9));
    EXPECT_EQ(u[4].name, std::string(35, 'n'));
    ASSERT_EQ(rec_.ident.akas.size(), 1u);
    EXPECT_EQ(rec_.ident.akas[0].addr, ftn_addr(2, 201, 330, 0));
}

TEST_F(IdentityTest, OriginsAndTaglines) {
    line("ORIGIN");
    line("ORIGIN \"Quoted origin\"");
    line("ORIGIN " + std::string(80, 'o'));
    CfgOrigin("");
    line("TAGLINE " + std::string(90, 't'));
    // Of the 80 characters sent 63 are kept, and the tagline of 90 is cut to 75.
    EXPECT_EQ(rec_.ident.origins,
              (std::vector<std::string>{"Quoted origin", std::string(63, 'o')}));
    EXPECT_EQ(rec_.ident.taglines, (std::vector<std::string>{std::string(75, 't')}));
}

TEST_F(IdentityTest, RobotListStopsAtAKnownName) {
    struct {
        const char* value;
        std::vector<std::string> added;
    } cases[] = {{"areafix", {}},
                 {"areafix Mybot", {}},
                 {"Mybot areafix", {"Mybot"}},
                 {"One,Two\tThree", {"One", "Two", "Three"}}};
    for (const auto& c : cases) {
        // The record is shared by the cases, so the list is rebuilt from the built-in names each
        // time. Meeting one of those names ends the reading of a value: in the second case areafix
        // comes first and Mybot is lost, in the third Mybot is already in.
        rec_.ident.robot_names.clear();
        for (const char* n : kBuiltinRobotNames) CfgRobotList(n);
        // Has to stop the test on a mismatch, since begin() + 7 below relies on seven names being
        // there.
        ASSERT_EQ(rec_.ident.robot_names.size(), 7u);
        line(std::string("ROBOTLIST ") + c.value);
        std::vector<std::string> added(rec_.ident.robot_names.begin() + 7,
                                       rec_.ident.robot_names.end());
        EXPECT_EQ(added, c.added) << c.value;
    }
}

TEST_F(IdentityTest, AddressMacros) {
    line("ADDRESS 2:201/330");
    // The address 100 is only a node number, so zone and net come from the main address and give
    // 2:201/100. The quotes keep the comma inside the subject.
    line("ADDRMACRO boss, Big Boss, 100, \"Hello, there\", PVT CRA");
    // An empty address field gives the main address itself. The unquoted subject keeps its comma,
    // and no attribute bit may be set.
    line("ADDRMACRO inet,someone@example.org,,plain subject, with comma");
    // A name with nothing after it still takes a slot, but its macro field stays empty.
    line("ADDRMACRO lonely");
    const auto& m = rec_.ident.addr_macros;
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].macro, "boss");
    EXPECT_EQ(m[0].name, "Big Boss");
    EXPECT_EQ(m[0].addr, ftn_addr(2, 201, 100, 0));
    EXPECT_EQ(m[0].subject, "Hello, there");
    EXPECT_EQ(m[0].attr.word[0], ftn_attr::w0::PVT | ftn_attr::w0::CRA);
    EXPECT_EQ(m[1].name, "someone@example.org");
    EXPECT_EQ(m[1].addr, ftn_addr(2, 201, 330, 0));
    EXPECT_EQ(m[1].subject, "plain subject, with comma");
    EXPECT_EQ(m[1].attr.word[0], 0u);
    EXPECT_TRUE(m[2].macro.empty());
}

TEST_F(IdentityTest, SingleValueSettings) {
    // The star stands for the rest of the address: zone 2 with net, node and point wild.
    line("AKAPATTERN 2:* 2:201/330.1");
    line("GATEWAYINET uucp gate , 2:201/0");
    line("TAGLINELEAD '>'");
    line("TAGLINEAPPEND no");
    line("TEARLINE \"My tear\"");
    line("ORGANIZATION The Org");
    line("OWNINETADDR me@example.org");
    line("MSGIDHOST " + std::string(120, 'h'));
    line("INETREPLYADDR reply@example.org");
    line("INTLLINEMODE ask");
    line("UTCOFFSET -130");
    line("ADDRBOOKCOLLECT 5");
    const CfgIdentity& i = rec_.ident;
    ASSERT_EQ(i.aka_patterns.size(), 1u);
    EXPECT_EQ(i.aka_patterns[0].pattern, ftn_addr(2, ftn_wild_any, ftn_wild_any, ftn_wild_any));
    EXPECT_EQ(i.aka_patterns[0].address, ftn_addr(2, 201, 330, 1));
    EXPECT_EQ(i.gateway_name, "uucp gate");
    EXPECT_EQ(i.gateway_addr, ftn_addr(2, 201, 0, 0));
    EXPECT_EQ(i.tagline_lead, '>');
    EXPECT_EQ(i.tagline_append, 0);
    EXPECT_EQ(i.tearline, "My tear");
    EXPECT_EQ(i.organization, "The Org");
    EXPECT_EQ(i.own_inet_addr, "me@example.org");
    EXPECT_EQ(i.msgid_host, std::string(95, 'h'));
    EXPECT_EQ(i.inet_reply_addr, "reply@example.org");
    EXPECT_EQ(i.intl_line_mode, 2);
    EXPECT_EQ(i.utc_offset, -130);
    EXPECT_EQ(i.addrbook_collect, 5);
}

TEST_F(IdentityTest, GroupBlockChangesOnlyTheGroup) {
    vgroups groups(55, 81);
    memory_group_data data;
    groups.set_data_file(&data);
    groups.add_group("FIDO.*");
    vgroups* saved = area_groups;
    area_groups = &groups;
    CfgParse.in_group = true;
    line("ORIGIN group origin");
    line("TAGLINE group tagline");
    line("USERNAME Group User");
    line("ADDRESS 2:201/330");
    // Both globals are put back before the assertions, because a failing ASSERT leaves the test at
    // once and area_groups would keep pointing at the local groups.
    CfgParse.in_group = false;
    area_groups = saved;

    EXPECT_TRUE(rec_.ident.origins.empty());
    EXPECT_TRUE(rec_.ident.taglines.empty());
    EXPECT_TRUE(rec_.ident.users.empty());
    ASSERT_EQ(rec_.ident.akas.size(), 1u);  // an address goes to both

    groups.prepare();
    // The item reads below work on the selected group, so FIDO.TEST has to match the mask FIDO.*
    // first.
    ASSERT_NE(groups.select_by_area("FIDO.TEST"), nullptr);
    std::string text;
    EXPECT_EQ(groups.get_string_item(30, text, 0), 1);
    EXPECT_EQ(text, "group origin");
    EXPECT_EQ(groups.get_string_item(39, text, 0), 1);
    EXPECT_EQ(text, "group tagline");
    EXPECT_EQ(groups.get_string_item(48, text, 0), 1);
    EXPECT_EQ(text, "Group User");
    // The destination is empty, so only the result shows that the group got the address too.
    EXPECT_EQ(groups.get_item(0, {}, 0), 1);
}

}  // namespace
