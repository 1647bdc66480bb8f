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
#include "msgbase/fido/fido.h"
#include "msgbase/jam/jam.h"
#include "msgbase/message.h"
#include "msgbase/squish/squish.h"
#include "support/reader_env.h"

namespace {

// Holds one area at a time, in any of three message base formats, together with the number lists
// it fills.
class StoredWalkTest : public ReaderEnvTest {
  protected:
    void SetUp() override {
        ReaderEnvTest::SetUp();
        // The settings are global, so they are kept here and put back in TearDown. The fresh copy
        // keeps earlier settings from affecting the results.
        saved_msgbase_ = msgbase_cfg;
        msgbase_cfg = msgbase_settings{};
        msgbase_cfg.usernames = {"Sysop Name"};
        JamInit(false);
        SquishInit("", 0, false, squish::REUSE_SPLIT, 2);
        FidoInit("lastread", false, false, 0, "");
    }
    void TearDown() override {
        // The area is closed and destroyed before the formats shut down, since its driver still
        // depends on them. The exits then run in the reverse order of the inits.
        if (area_) area_->close();
        area_.reset();
        FidoExit();
        SquishExit();
        JamExit();
        msgbase_cfg = saved_msgbase_;
        ReaderEnvTest::TearDown();
    }

    // An echo area of the messages below in the format given; in JAM the
    // fourth is deleted (and so still in the list); the sixth's text is
    // longer than a short run; the third and the seventh are not to "All".
    vmo_area& MakeArea(std::uint32_t format) {
        const std::filesystem::path where = root_ / ("walk" + std::to_string(format));
        if (format == msgbase_format::jam)
            area_ = std::make_unique<JamArea>();
        else if (format == msgbase_format::squish)
            area_ = std::make_unique<SquishArea>();
        else {
            area_ = std::make_unique<FidoArea>();
            // This format keeps its messages in a directory, which must exist before the area is
            // opened. The other two use the path as the base name of their files.
            std::filesystem::create_directories(where);
        }
        area_->strings.set("WALK.ECHO", "Walk", where.c_str());
        area_->cfg.type = area_type::echomail;
        area_->cfg.msgbase = format;
        // The area gets plain pointers to lists owned by the fixture, so it must not be used after
        // them.
        area_->msgno_list = &nums_;
        area_->pm_list = &pm_;
        area_->open();
        // The word stands behind 151 other characters of a text of 248, so reads of 64 bytes need
        // several steps to reach it.
        const std::string long_text = std::string(150, 'h') + " needle " + std::string(90, 'y');
        const struct {
            const char* from;
            const char* to;
            const char* subject;
            std::string text;
        } msgs[] = {
            {"Alice", "All", "first", "a needle here\r"},
            {"Bob", "All", "second", "hay only\r"},
            {"Carol", "Judy Mare", "needle in subject", "hay\r"},
            {"Gone", "All", "deleted", "needle in a deleted one\r"},
            {"Dave", "All", "kludges",
             "\x01MSGID: 2:5020/1 abc0001\rbody hay\rSEEN-BY: 5020/1 5020/2\r"},
            {"Erin", "All", "long", long_text + "\r"},
            {"Frank", "Judy Mare", "eight bit", "na\xefve needle\r"},
            {"Grace", "All", "lines", "more hay\rthe needle\rend"},
        };
        for (const auto& s : msgs) {
            MessageRecord m;
            CopyField(m.from, s.from);
            CopyField(m.to, s.to);
            CopyField(m.subject, s.subject);
            std::memcpy(SetMsgText(m, s.text.size() + 1), s.text.c_str(), s.text.size() + 1);
            // Messages are saved in table order, which is what lets the cases below name them by
            // place. The last text has no closing carriage return, so a final line without an end
            // is covered too.
            area_->save_msg(SAVE_NEW, m);
        }
        if (format == msgbase_format::jam) {
            MessageRecord gone;
            gone.msgno = 4;
            // The message is loaded first so that the deletion works on its complete header, with
            // the deleted bit added to the attributes it already has.
            EXPECT_EQ(area_->load_msg(gone), 1);
            gone.attr.word[1] |= ftn_attr::w1::DEL;
            area_->del_msg(gone);
        }
        // The scan fills the number list with the messages just saved, and the tests take their
        // numbers from it.
        area_->scan();
        return *area_;
    }

    // Sets the length of every read of the walk (0: the usual).
    static void SetReads(vmo_area& area, std::size_t bytes) {
        // The area is known only by its base class, so each cast is tried and the one that fits
        // sets the length.
        if (auto* jam = dynamic_cast<JamArea*>(&area)) jam->set_walk_run(bytes);
        if (auto* sq = dynamic_cast<SquishArea*>(&area)) sq->set_walk_run(bytes);
        if (auto* fido = dynamic_cast<FidoArea*>(&area)) fido->set_walk_read(bytes);
    }

    // The numbers whose loaded lines match, in the order looked at.
    static std::vector<std::uint32_t> Hits(vmo_area& area, vireon_search_manager& search,
                                           const std::vector<std::uint32_t>& order) {
        std::vector<std::uint32_t> hits;
        for (const std::uint32_t n : order) {
            MessageRecord m;
            m.msgno = n;
            // A message that cannot be loaded is no hit, not even for an inverted search.
            if (area.load_msg(m) != 1) continue;
            MakeLoadedLines(m, 79);
            int hit = search.match_msg(m, 0, 1);
            // match_msg leaves a "!" at the start of the search to its caller, so the result is
            // turned round here.
            if (search.invert) hit = !hit;
            if (hit) hits.push_back(n);
        }
        return hits;
    }

    // Members are destroyed in reverse order, which would take the lists away before the area that
    // points to them. TearDown therefore resets the area explicitly.
    std::unique_ptr<vmo_area> area_;
    VTag nums_, pm_;
    msgbase_settings saved_msgbase_;
};

// For each format, read length, search and order, the hits of the full load are the measure. The
// walk then picks candidates from the stored texts, and loading just these must give the same hits
// in the same order.
TEST_F(StoredWalkTest, EachWalkLeadsToTheHitsOfTheFullLoadBothWays) {
    for (const std::uint32_t format :
         {msgbase_format::jam, msgbase_format::squish, msgbase_format::fts1}) {
        // MakeArea replaces the area of the previous format, which has to be closed first.
        if (area_) area_->close();
        vmo_area& area = MakeArea(format);
        ASSERT_EQ(nums_.count(), 8u) << format;
        const struct {
            const char* text;
            int mode;
            std::vector<std::uint32_t> hits;  // forward, by place in the area (from 1)
            // False for exactly those searches that message 2 itself satisfies. For "hay &
            // !needle" the hits are 2 and 5: messages 3 and 8 hold "hay" too, but also "needle".
            bool pruned;                      // "hay only" is never loaded
        } cases[] = {
            {"needle", kSearchHeaderAndText, {1, 3, 4, 6, 7, 8}, true},
            {"NEEDLE", kSearchHeaderOnly, {3}, true},
            {"judy", kSearchHeaderOnly, {3, 7}, true},
            {"%abc0001", kSearchHeaderAndText, {5}, true},
            {"%seen-by", kSearchHeaderAndText, {5}, true},
            {"bob | carol", kSearchHeaderAndText, {2, 3}, false},
            {"hay & !needle", kSearchHeaderAndText, {2, 5}, false},
            {"!needle", kSearchHeaderAndText, {2, 5}, false},
            {"hhhh", kSearchHeaderAndText, {6}, true},
        };
        const std::vector<std::uint32_t> forward(nums_.numbers().begin(), nums_.numbers().end());
        const std::vector<std::uint32_t> backward(forward.rbegin(), forward.rend());
        // Out of file order, as a list sorted otherwise asks.
        const std::vector<std::uint32_t> mixed{nums_.at(3), nums_.at(1), nums_.at(2), nums_.at(8),
                                               nums_.at(5), nums_.at(4), nums_.at(7), nums_.at(6)};
        // A run shorter than a header, one that ends inside the long text, the usual one.
        for (const std::size_t run : {std::size_t{7}, std::size_t{64}, std::size_t{0}}) {
            SetReads(area, run);
            for (const auto& c : cases)
                for (const auto* order : {&forward, &backward, &mixed}) {
                    const std::string what = std::string(c.text) + " format " +
                                             std::to_string(format) + " run " +
                                             std::to_string(run) +
                                             (order == &forward    ? " forward"
                                              : order == &backward ? " backward"
                                                                   : " mixed");
                    vireon_search_manager search;
                    search.parse_spec(c.text, c.mode);
                    // Squish numbers a new base from 2.
                    std::vector<std::uint32_t> expected;
                    // Turns places into message numbers in the order asked for. In Squish place 3
                    // is number 4, so comparing places directly would fail there.
                    for (const std::uint32_t n : *order)
                        for (const std::uint32_t at : c.hits)
                            if (nums_.at(at) == n) expected.push_back(n);
                    // The full load is checked against the table first, and the walk is not
                    // compared with a wrong measure.
                    ASSERT_EQ(Hits(area, search, *order), expected) << what;
                    for (const bool bulk : {true, false}) {
                        std::vector<std::uint32_t> candidates;
                        auto visit = [&](const stored_message& m) {
                            // The stored look may let a message through that turns out not to
                            // match, but must not drop one that does. With an inverted search a
                            // "no" would be a hit, so nothing is dropped then.
                            if (search.invert || search.may_match_stored(m))
                                candidates.push_back(m.msgno);
                            return true;
                        };
                        // The qualified name bypasses the virtual call and runs the base class's
                        // walk, so the format's own walk and the general one face the same checks.
                        const std::size_t handed = bulk ? area.walk_stored(*order, visit)
                                                        : area.vmo_area::walk_stored(*order, visit);
                        // Every number asked for is handed to the visitor, including the message
                        // deleted in JAM.
                        EXPECT_EQ(handed, order->size()) << what;
                        EXPECT_EQ(Hits(area, search, candidates), expected)
                            << what << " bulk " << bulk;
                        if (c.pruned)
                            EXPECT_EQ(std::count(candidates.begin(), candidates.end(), nums_.at(2)),
                                      0)
                                << what << " bulk " << bulk;
                    }
                }
        }
        // A visitor that says stop ends the walk at that message.
        std::vector<std::uint32_t> seen;
        // The message at which the visitor stops is counted as well, so stopping at the third
        // gives 3 and nothing after it is visited.
        EXPECT_EQ(area.walk_stored(forward,
                                   [&](const stored_message& m) {
                                       seen.push_back(m.msgno);
                                       return m.msgno != nums_.at(3);
                                   }),
                  3u);
        EXPECT_EQ(seen, (std::vector<std::uint32_t>{nums_.at(1), nums_.at(2), nums_.at(3)}));
    }
}

}  // namespace
