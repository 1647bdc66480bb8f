// The search's look at the stored texts through a driver's bulk walk finds
// what loading every message and matching its lines finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/reader/search.h"
#include "app/text/message_load.h"
#include "msgbase/jam/jam.h"
#include "msgbase/message.h"
#include "support/reader_env.h"

namespace {

class StoredWalkTest : public ReaderEnvTest {
  protected:
    void SetUp() override {
        ReaderEnvTest::SetUp();
        saved_msgbase_ = msgbase_cfg;
        msgbase_cfg = msgbase_settings{};
        msgbase_cfg.usernames = {"Sysop Name"};
        JamInit(false);
    }
    void TearDown() override {
        if (jam_) jam_->close();
        jam_.reset();
        JamExit();
        msgbase_cfg = saved_msgbase_;
        ReaderEnvTest::TearDown();
    }

    // A JAM echo area of the messages below; the fourth is deleted (and so
    // still in the list), the sixth's text is longer than a short run.
    JamArea& MakeJam() {
        jam_ = std::make_unique<JamArea>();
        jam_->strings.set("WALK.ECHO", "Walk", (root_ / "walk").c_str());
        jam_->cfg.type = area_type::echomail;
        jam_->cfg.msgbase = msgbase_format::jam;
        jam_->msgno_list = &nums_;
        jam_->pm_list = &pm_;
        jam_->open();
        const std::string long_text = std::string(150, 'h') + " needle " + std::string(90, 'y');
        const struct {
            const char* from;
            const char* subject;
            std::string text;
        } msgs[] = {
            {"Alice", "first", "a needle here\r"},
            {"Bob", "second", "hay only\r"},
            {"Carol", "needle in subject", "hay\r"},
            {"Gone", "deleted", "needle in a deleted one\r"},
            {"Dave", "kludges", "\x01MSGID: 2:5020/1 abc0001\rbody hay\rSEEN-BY: 5020/1 5020/2\r"},
            {"Erin", "long", long_text + "\r"},
            {"Frank", "eight bit", "na\xefve needle\r"},
            {"Grace", "lines", "more hay\rthe needle\rend"},
        };
        for (const auto& s : msgs) {
            MessageRecord m;
            CopyField(m.from, s.from);
            CopyField(m.to, "All");
            CopyField(m.subject, s.subject);
            std::memcpy(SetMsgText(m, s.text.size() + 1), s.text.c_str(), s.text.size() + 1);
            jam_->save_msg(SAVE_NEW, m);
        }
        MessageRecord gone;
        gone.msgno = 4;
        EXPECT_EQ(jam_->load_msg(gone), 1);
        gone.attr.word[1] |= ftn_attr::w1::DEL;
        jam_->del_msg(gone);
        jam_->scan();
        return *jam_;
    }

    // The numbers whose loaded lines match, in the order looked at.
    static std::vector<std::uint32_t> Hits(vmo_area& area, vireon_search_manager& search,
                                           const std::vector<std::uint32_t>& order) {
        std::vector<std::uint32_t> hits;
        for (const std::uint32_t n : order) {
            MessageRecord m;
            m.msgno = n;
            if (area.load_msg(m) != 1) continue;
            MakeLoadedLines(m, 79);
            int hit = search.match_msg(m, 0, 1);
            if (search.invert) hit = !hit;
            if (hit) hits.push_back(n);
        }
        return hits;
    }

    std::unique_ptr<JamArea> jam_;
    VTag nums_, pm_;
    msgbase_settings saved_msgbase_;
};

TEST_F(StoredWalkTest, TheJamWalkLeadsToTheHitsOfTheFullLoadBothWays) {
    JamArea& jam = MakeJam();
    ASSERT_EQ(nums_.count(), 8u);
    const struct {
        const char* text;
        int mode;
        std::vector<std::uint32_t> hits;  // forward
        bool pruned;                      // "hay only" is never loaded
    } cases[] = {
        {"needle", kSearchHeaderAndText, {1, 3, 4, 6, 7, 8}, true},
        {"NEEDLE", kSearchHeaderOnly, {3}, true},
        {"%abc0001", kSearchHeaderAndText, {5}, true},
        {"%seen-by", kSearchHeaderAndText, {5}, true},
        {"bob | carol", kSearchHeaderAndText, {2, 3}, false},
        {"hay & !needle", kSearchHeaderAndText, {2, 5}, false},
        {"!needle", kSearchHeaderAndText, {2, 5}, false},
        {"hhhh", kSearchHeaderAndText, {6}, true},
    };
    const std::vector<std::uint32_t> forward(nums_.numbers().begin(), nums_.numbers().end());
    const std::vector<std::uint32_t> backward(forward.rbegin(), forward.rend());
    // A run shorter than a header, one that ends inside the long text, the usual one.
    for (const std::size_t run : {std::size_t{7}, std::size_t{64}, std::size_t{0}}) {
        jam.set_walk_run(run);
        for (const auto& c : cases)
            for (const auto* order : {&forward, &backward}) {
                const std::string what = std::string(c.text) + " run " + std::to_string(run) +
                                         (order == &forward ? " forward" : " backward");
                vireon_search_manager search;
                search.parse_spec(c.text, c.mode);
                std::vector<std::uint32_t> expected = c.hits;
                if (order == &backward) std::reverse(expected.begin(), expected.end());
                ASSERT_EQ(Hits(jam, search, *order), expected) << what;
                for (const bool bulk : {true, false}) {
                    std::vector<std::uint32_t> candidates;
                    auto visit = [&](const stored_message& m) {
                        if (search.invert || search.may_match_stored(m))
                            candidates.push_back(m.msgno);
                        return true;
                    };
                    const std::size_t handed = bulk ? jam.walk_stored(*order, visit)
                                                    : jam.vmo_area::walk_stored(*order, visit);
                    EXPECT_EQ(handed, order->size()) << what;
                    EXPECT_EQ(Hits(jam, search, candidates), expected) << what << " bulk " << bulk;
                    if (c.pruned)
                        EXPECT_EQ(std::count(candidates.begin(), candidates.end(), 2u), 0)
                            << what << " bulk " << bulk;
                }
            }
    }
    // A visitor that says stop ends the walk at that message.
    std::vector<std::uint32_t> seen;
    EXPECT_EQ(jam.walk_stored(forward,
                              [&](const stored_message& m) {
                                  seen.push_back(m.msgno);
                                  return m.msgno != 3;
                              }),
              3u);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 2, 3}));
}

}  // namespace
