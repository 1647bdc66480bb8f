// A message saved into a new JAM or Squish base: the input is its names,
// subject and text. Loaded, its text lines (other than control lines) are
// there; saved again and again, it settles: the last round loads it alike
// and stores the same bytes as the one before; and the walk over the stored
// messages agrees with their load.
#include "ftn/text_lines.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "msgbase/jam/jam.h"
#include "msgbase/squish/squish.h"

namespace {

// Saves `first` and what each load of it gives, round after round, checks
// what the rounds stored and walks them against the load.
void msgsave_rounds(vmo_area& a, std::uint32_t format, std::uint32_t type, const std::string& base,
                    const vrn_fuzz::message_parts& first) {
    a.cfg.type = type;
    a.cfg.msgbase = format;
    a.strings.set("FUZZ", "Fuzz", base.c_str());
    vrn_fuzz::with_open_area(a, [&](VTag& nums) {
        // Rounds of a save and a load, each saving what the last loaded. A text
        // may take two rounds to settle (a control line left empty goes at the
        // second load).
        constexpr int kRounds = 4;
        vrn_fuzz::message_parts rounds[kRounds];
        std::uint32_t stored[kRounds] = {};
        int done = 0;
        for (const vrn_fuzz::message_parts* from = &first; done < kRounds; from = &rounds[done++]) {
            stored[done] = vrn_fuzz::save_parts(a, *from);
            if (!stored[done] || !vrn_fuzz::load_parts(a, stored[done], rounds[done])) break;
        }
        // What the text says outside its control lines is kept word for word.
        for (std::size_t at = 0; done > 0 && at < first.text.size();) {
            std::size_t end = first.text.find('\r', at);
            if (end == std::string::npos) end = first.text.size();
            std::string_view line = std::string_view(first.text).substr(at, end - at);
            at = end + 1;
            line.remove_prefix(std::min(line.find_first_not_of('\n'), line.size()));
            if (line.empty() || line.find('\x01') != std::string_view::npos ||
                line.starts_with("AREA:") || msg_line_list::prefix_type(line) != JLT_TEXT)
                continue;
            vrn_fuzz::require(rounds[0].text.find(line) != std::string::npos,
                              "a line of the text is not loaded", stored[0]);
        }
        // Squish loses one empty control line a round: a text with one settles
        // late, and is left to the checks above.
        const std::string_view once = done ? std::string_view(rounds[0].text) : "";
        bool empty_control_line = false;
        for (std::size_t at = once.find('\x01'); at != std::string_view::npos;
             at = once.find('\x01', at + 1))
            empty_control_line =
                empty_control_line || at + 1 == once.size() ||
                std::string_view("\r\n\x01\x8d").find(once[at + 1]) != std::string_view::npos;
        if (done == kRounds && !empty_control_line) {
            vrn_fuzz::require(rounds[kRounds - 2] == rounds[kRounds - 1],
                              "a message saved again loads otherwise", stored[kRounds - 1]);
            const std::uint32_t last[] = {stored[kRounds - 2], stored[kRounds - 1]};
            const auto walked = vrn_fuzz::walk_copy(a, last);
            vrn_fuzz::require(walked.size() == 2 && walked[0].fields == walked[1].fields &&
                                  walked[0].text == walked[1].text,
                              "a message saved again is stored otherwise", stored[kRounds - 1]);
        }
        a.scan();
        vrn_fuzz::check_walks(a, nums.numbers());
    });
}

}  // namespace

VRN_FUZZ_TARGET(msgsave) {
    vrn_fuzz::chunk_reader in(data, size);
    const std::string_view opts = in.next(1);
    vrn_fuzz::message_parts first;
    first.from = in.next(100);
    first.to = in.next(100);
    first.subject = in.next(200);
    first.text = in.rest().substr(0, 32 * 1024);
    // The parts are texts: each ends at its first NUL, as the record's do.
    for (std::string* s : {&first.from, &first.to, &first.subject, &first.text})
        s->resize(std::min(s->find('\0'), s->size()));
    vrn_fuzz::temp_dir dir;
    if (!dir.ok()) return 0;
    vrn_fuzz::driver_guard guard;
    const unsigned o = opts.empty() ? 0 : static_cast<unsigned char>(opts[0]);
    const std::uint32_t type = o & 2 ? area_type::netmail : area_type::echomail;
    const std::string base = (dir.path() / "base").string();
    if (o & 1) {
        SquishInit("", 0, false, squish::REUSE_SPLIT, 2);
        SquishArea a;
        msgsave_rounds(a, msgbase_format::squish, type, base, first);
        SquishExit();
    } else {
        JamInit(false);
        JamArea a;
        msgsave_rounds(a, msgbase_format::jam, type, base, first);
        JamExit();
    }
    return 0;
}
