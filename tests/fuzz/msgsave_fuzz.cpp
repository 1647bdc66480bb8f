// A message saved into a new JAM or Squish base: the input is its names,
// subject and text. Loaded and saved again, it settles after one round: the
// next round loads it alike and stores the same bytes, and the walk over the
// stored messages agrees with their load.
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "msgbase/jam/jam.h"
#include "msgbase/squish/squish.h"

namespace {

void msgsave_rounds(vmo_area& a, const vrn_fuzz::message_parts& first) {
    VTag nums, pm;
    a.msgno_list = &nums;
    a.pm_list = &pm;
    bool opened = false;
    try {
        a.open();
        opened = true;
        // Three rounds of a save and a load, each saving what the last loaded.
        vrn_fuzz::message_parts rounds[3];
        std::uint32_t stored[3] = {};
        int done = 0;
        for (const vrn_fuzz::message_parts* from = &first; done < 3; from = &rounds[done++]) {
            stored[done] = vrn_fuzz::save_parts(a, *from);
            if (!stored[done] || !vrn_fuzz::load_parts(a, stored[done], rounds[done])) break;
        }
        if (done == 3) {
            vrn_fuzz::require(rounds[1] == rounds[2], "a message saved again loads otherwise",
                              stored[2]);
            const std::uint32_t last[] = {stored[1], stored[2]};
            const auto walked = vrn_fuzz::walk_copy(a, last);
            vrn_fuzz::require(walked.size() == 2 && walked[0].fields == walked[1].fields &&
                                  walked[0].text == walked[1].text,
                              "a message saved again is stored otherwise", stored[2]);
        }
        a.scan();
        vrn_fuzz::check_walks(a, nums.numbers());
    } catch (const vrn_fuzz::error_exit_thrown&) {
    }
    try {
        if (opened && a.open_count > 0) a.close();
    } catch (const vrn_fuzz::error_exit_thrown&) {
    }
    a.msgno_list = nullptr;
    a.pm_list = nullptr;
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
        a.cfg.type = type;
        a.cfg.msgbase = msgbase_format::squish;
        a.strings.set("FUZZ", "Fuzz", base.c_str());
        msgsave_rounds(a, first);
        SquishExit();
    } else {
        JamInit(false);
        JamArea a;
        a.cfg.type = type;
        a.cfg.msgbase = msgbase_format::jam;
        a.strings.set("FUZZ", "Fuzz", base.c_str());
        msgsave_rounds(a, first);
        JamExit();
    }
    return 0;
}
