#include "lib/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VisibleText, ControlBytesBecomeEscapes) {
    struct Case {
        std::string in;
        bool single_byte;
        std::string out;
    };
    const Case cases[] = {
        {"1234,\x1b]2;PWN\x07", false, "1234,\\x1B]2;PWN\\x07"},
        {"tab\there\r\n\x7f", false, "tab\\x09here\\x0D\\x0A\\x7F"},
        {std::string("nul\0x", 5), true, "nul\\x00x"},
        // A single-byte text: every byte 0x80-0x9F is a C1 control; the rest stay.
        {"\x9b"
         "31m\x85\xa0\xe9",
         true, "\\x9B31m\\x85\xa0\xe9"},
        // UTF-8: characters stay, a C1 control written in UTF-8 and stray bytes go.
        {"J\xc3\xb6rg \xe2\x82\xac", false, "J\xc3\xb6rg \xe2\x82\xac"},
        {"\xc2\x9b"
         "2J\xc2\xa0",
         false, "\\xC2\\x9B2J\xc2\xa0"},
        {"\x9b\xe2\x82", false, "\\x9B\\xE2\\x82"},
        {"\xed\xa0\x80", false, "\\xED\\xA0\\x80"},
        // The edges of the C1 range, U+0080 and U+009F, in both forms.
        {"\x80\x9f\xa0", true, "\\x80\\x9F\xa0"},
        {"\xc2\x80\xc2\x9f\xc2\xa0", false, "\\xC2\\x80\\xC2\\x9F\xc2\xa0"},
    };
    for (const Case& c : cases) EXPECT_EQ(visible_text(c.in, c.single_byte), c.out) << c.out;
}

}  // namespace
