// QWK packets: CONTROL.DAT and MESSAGES.DAT parsed from the same bytes (every
// message's text lies inside the packet and has the size its blocks announce),
// then the bytes imported as MESSAGES.DAT beside a fixed CONTROL.DAT, through
// text conversion and recovered control lines into *.MSG areas, as the
// program's packet import runs. The areas live for the process and are emptied
// after each input.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_settings.h"
#include "app/config/globals.h"
#include "app/config/qwk_settings.h"
#include "app/config/run_state.h"
#include "app/packets/qwk.h"
#include "app/text/internet_headers.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "msgbase/fido/fido.h"
#include "platform/pscreen.h"
#include "tests/support/program_wiring.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kControl =
    "Fuzz BBS\r\nTown\r\n555-1234\r\nSysop\r\n1234,FUZZ\r\n05-17-2025,10:30:00\r\nJOE USER\r\n"
    "\r\n0\r\n3\r\n2\r\n0\r\nMain\r\n1\r\nFidonet\r\n7\r\nOther\r\n";

// One configuration, import directory and three areas for the whole run.
struct QwkWorld {
    vrn_fuzz::temp_dir dir;
    ConfigRecord record;
    QwkConfig qwk;
    fs::path in;
    std::vector<fs::path> area_dirs;

    std::optional<ProgramWiring> wired;  // the program's own hooks, once cfg is set

    QwkWorld() {
        platform::screen_use_headless(25, 80);
        cfg = &record;
        record.paths.home_path = dir.path().string() + "/";
        record.reader.margin = 80;
        record.ident.gateway_addr.reset_parse("2:280/9");
        in = dir.path() / "in";
        fs::create_directories(in);
        FidoInit("lastread", false, false, 0, "");
        wired.emplace();
        qwk.import_path((in.string() + "/").c_str());
        qwk.export_path((dir.path().string() + "/").c_str());
        qwk.badmsgs("QWK.BAD");
        qwk.add_conference("FUZZ", "QWK.MAIN", "Main", -1);
        qwk.add_conference("FUZZ", "QWK.FIDO", "Fidonet", -1);
        qwk_config = &qwk;
        add("QWK.MAIN", kTypeEcho | kTypeQwk);
        add("QWK.FIDO", kTypeNet | kTypeQwk);
        add("QWK.BAD", kTypeEcho);
    }
    void add(const std::string& echo, std::uint32_t type) {
        const fs::path d = dir.path() / echo;
        fs::create_directories(d);
        auto a = AreaList::NewArea(kFmtFts1);
        a->set_texts(echo, echo, (d / "").string());
        a->cfg().areano = static_cast<std::uint32_t>(100 + area_dirs.size());
        a->cfg().type = type;
        a->cfg().aka.reset_parse("2:280/1");
        Areas.Append(std::move(a));
        area_dirs.push_back(d);
    }
    void empty_areas() {
        std::error_code ec;
        for (const fs::path& d : area_dirs)
            for (const auto& e : fs::directory_iterator(d, ec)) fs::remove(e.path(), ec);
    }
};

}  // namespace

VRN_FUZZ_TARGET(qwk) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QwkControl control = ParseQwkControl(bytes);
    if (control.bbs_id.size() > 8) std::abort();
    for (const auto& c : control.conferences)
        if (c.second.size() > 20) std::abort();
    QwkPacketReader reader(bytes);
    QwkPacketMsg m;
    std::size_t walked = kQwkBlock;
    while (reader.next(m) == QwkPacketReader::Message) {
        if (m.blocks == 0 || m.text.size() != (m.blocks - 1) * kQwkBlock) std::abort();
        if (m.text.data() < bytes.data() || m.text.data() + m.text.size() > bytes.data() + size)
            std::abort();
        walked += m.blocks * kQwkBlock;
        if (walked > size) std::abort();
        QwkWrittenTime(m.date, m.time);
    }

    static QwkWorld world;
    if (!world.dir.ok()) return 0;
    ConfigRecord* const saved_cfg = cfg;
    cfg = &world.record;
    vrn_fuzz::write_whole(world.in / "CONTROL.DAT", kControl);
    vrn_fuzz::write_whole(world.in / "MESSAGES.DAT", bytes);
    ImportQwk();
    world.empty_areas();
    cfg = saved_cfg;
    return 0;
}
