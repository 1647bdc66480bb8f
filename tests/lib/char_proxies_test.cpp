#include "lib/char_proxies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Texts go through a layout that puts bytes of its own among the characters
// (a frame byte at both ends here) and come back whole, however many
// characters there are: past what two runs tell apart, a third is taken.
TEST(CharProxies, TextsComeBackThroughALayout) {
    const struct {
        char32_t first;
        std::size_t count;
        int runs;
    } cases[] = {// two characters besides those counted
                 {U'\u0410', 64, 2},
                 {U'\u4E00', 9118, 2},
                 {U'\u4E00', 9119, 3}};
    for (const auto& c : cases) {
        std::u32string text = U"a \u00C4\u2500 ";
        for (std::size_t i = 0; i < c.count; ++i) text += static_cast<char32_t>(c.first + i);
        CharProxies proxies;
        proxies.note(text);
        ASSERT_EQ(proxies.runs(), c.runs) << c.count;
        std::vector<std::string> laid;
        for (int r = 0; r < proxies.runs(); ++r) {
            const std::string t = proxies.encode(text, r);
            ASSERT_EQ(t.size(), text.size());
            laid.push_back("\xC4" + t + "\xC4");
        }
        const std::vector<std::string_view> forms(laid.begin(), laid.end());
        const std::u32string back = proxies.decode(
            forms, [](unsigned char b) -> char32_t { return b == 0xC4 ? U'\u2500' : b; });
        EXPECT_EQ(back, U"\u2500" + text + U"\u2500") << c.count;
    }
}

}  // namespace
