/*
 * Checks how an Internet message id becomes a MSGID or REPLY control line, and how the next serial
 * number is chosen. The two tests are independent tables of plain calls, with no shared state.
 */
#include "app/text/msgid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace {

TEST(MessageIdConversion, GatewayIdsDecodeOthersGetASerial) {
    struct Case {
        std::string id;
        const char* echo;
        const char* value;  // after the eight-character prefix
    };
    // In a gateway id "=3A" turns into ":" and "=2F" into "/", and the first "_" becomes the space
    // before the serial. Other ids are kept and get a serial; "test" and "TEST" give the same one,
    // so the case of the area name does not count.
    const Case cases[] = {
        {"<MSGID_2=3A280=2F5_1a2b3c4d@gate.example>", "X", "2:280/5 1a2b3c4d"},
        {"<msgid_2=3a280=2f5_1a2b3c4d@gate>", "X", "2:280/5 1a2b3c4d"},  // either case
        {"<MSGID_1=3A2=2F3_abc>", "X", "1:2/3 abc>"},                    // no "@": to the end
        {"<MSGID_x=4", "X", "x=4"},                                      // "=" cut short
        {"<MSGID_a=0Db=01c=00d=7Fe@x>", "X",
         "a_b_c_d\x7F"
         "e"},  // no control bytes
        {"<abc>", "test", "<abc> 71bbed36"},
        {"<abc>", "TEST", "<abc> 71bbed36"},
        {"<a b\"c>", "T", nullptr},
        {"<a\"b>", "T", nullptr},
        {"<a\r\x01PATH: 1/1>", "T", nullptr},
    };
    for (const Case& c : cases) {
        const std::string line = ConvertMessageId(c.id, c.echo, "MSGID");
        ASSERT_EQ(line.substr(0, 8), "\x01MSGID: ");
        // Rows with a null value are checked only for stray control bytes.
        if (c.value) {
            EXPECT_EQ(line.substr(8), c.value) << c.id;
        }
        // The explicit length of 4 keeps the NUL in the set, and starting at 1 passes over the
        // leading control byte.
        EXPECT_EQ(line.find_first_of(std::string("\r\n\0\x01", 4), 1), std::string::npos) << c.id;
    }
    // A space in the id makes it quoted, with inner quotes doubled. A quote without a space, as in
    // the check after this one, changes nothing.
    EXPECT_EQ(ConvertMessageId("<a b\"c>", "T", "REPLY").substr(0, 19),
              "\x01REPLY: \"<a b\"\"c>\" ");
    EXPECT_EQ(ConvertMessageId("<a\"b>", "T", "MSGID").substr(8, 6), "<a\"b> ");
}

TEST(MessageIdSerial, NeverWalksWithTheClock) {
    constexpr std::uint32_t kNow = 1'800'000'000u, kHalf = 0x80000000u;
    struct Case {
        const char* name;
        // Zero in either counter means there is none, so zero is never handed out: 0xFFFFFFFF
        // steps to 1.
        std::uint32_t file_last, process_last, now, want;
    };
    const Case cases[] = {
        {"no serial yet: half the range away from the clock", 0, 0, kNow, kNow + kHalf},
        {"a kept counter steps by one, whatever the time", kNow + kHalf + 7, 0, kNow + 3600,
         kNow + kHalf + 8},
        {"a file of the clock rule starts afresh away from it", kNow - 5, 0, kNow, kNow + kHalf},
        {"a counter put back behind this process's goes on from the process", kNow + kHalf + 2,
         kNow + kHalf + 9, kNow, kNow + kHalf + 10},
        {"only this process's counter (no file)", 0, kNow + kHalf, kNow, kNow + kHalf + 1},
        {"the counter wraps past zero", 0xFFFFFFFFu, 0, kNow, 1},
        {"a start that would be zero", 0, 0, kHalf, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SerialAfter(c.file_last, c.process_last, c.now), c.want) << c.name;

    // A day of messages, one a second, next to a program that takes the
    // time as its serial: no id in common.
    std::set<std::uint32_t> ours;
    std::uint32_t last = 0;
    for (std::uint32_t t = kNow; t < kNow + 86400; ++t) {
        // Each result goes back in as the file's counter, giving 86400 consecutive serials from
        // kNow + kHalf.
        last = SerialAfter(last, 0, t);
        EXPECT_TRUE(ours.insert(last).second);
    }
    // Samples the clock values of a year either side; steps of 97 would still hit a block of 86400
    // serials many times.
    for (std::uint32_t t = kNow - 86400 * 365; t < kNow + 86400 * 365; t += 97)
        ASSERT_EQ(ours.count(t), 0u);
}

}  // namespace
