/*
 * Checks the line built from a message id, an echo name and a keyword. Ids of the MSGID_ form are
 * decoded, while others keep their text and get a serial that is the same for either case of the
 * echo name.
 */
#include "app/vemsgid.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageIdConversion, GatewayIdsDecodeOthersGetASerial) {
    struct Case {
        std::string id;
        const char* echo;
        const char* value;  // after the eight-character prefix
    };
    // In decoded ids "=3A" becomes a colon and an underscore a blank, while codes for control
    // bytes come out as underscores.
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
        if (c.value) {
            EXPECT_EQ(line.substr(8), c.value) << c.id;
        }
        // Starts at 1, since the line itself begins with \x01. The length 4 keeps the zero byte in
        // the set.
        EXPECT_EQ(line.find_first_of(std::string("\r\n\0\x01", 4), 1), std::string::npos) << c.id;
    }
    EXPECT_EQ(ConvertMessageId("<a b\"c>", "T", "REPLY").substr(0, 19),
              "\x01REPLY: \"<a b\"\"c>\" ");
    EXPECT_EQ(ConvertMessageId("<a\"b>", "T", "MSGID").substr(8, 6), "<a\"b> ");
}

}  // namespace
