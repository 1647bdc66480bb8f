// Surroundings of the packet tests: the reader's test surroundings with a
// home, an import and an export directory of their own, a QWK configuration
// of the test's, *.MSG areas of any type, and the messages stored in them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/config/globals.h"
#include "app/config/qwk_settings.h"
#include "app/config/run_state.h"
#include "app/text/internet_headers.h"
#include "app/ui/screen.h"
#include "support/reader_env.h"
#include "tests/support/program_wiring.h"

// A copy of a message's fields that tests can still compare after the area has been closed.
struct PacketStoredMsg {
    std::uint32_t msgno = 0;
    std::string from, to, subject, text;
    ftn_attr attr;
    std::uint32_t written = 0;
};

class PacketEnvTest : public ReaderEnvTest {
  protected:
    void SetUp() override {
        // The base goes first, since root_ and rec_ are used right after it; TearDown calls the
        // base last.
        ReaderEnvTest::SetUp();
        home_ = root_ / "home";
        in_ = root_ / "in";
        out_ = root_ / "out";
        for (const auto& d : {home_, in_, out_}) std::filesystem::create_directories(d);
        rec_.paths.home_path = home_.string() + "/";
        rec_.reader.margin = 80;
        // qwk_config is about to point at a member of this fixture, so the old pointer is kept and
        // put back before the fixture goes.
        saved_qwk_ = qwk_config;
        qwk_config = &qwk_;
        saved_scanned_ = AreasScanned;
        // Has to come before the hooks set below, because the wiring fills the same slots and
        // would overwrite them. It also saved their old values, so its reset in TearDown undoes
        // the changes made here.
        wired_.emplace();
        // The packet commands run without questions: the areas answer for them.
        area_screen_hooks = AreaScreenHooks{};
        area_screen_hooks.ask_quit = [] { return 0; };
        reader_services.error_beep = [] { ++beeps; };
        reader_services.handle_event = [](std::uint16_t id) { events.push_back(id); };
    }
    void TearDown() override {
        wired_.reset();
        qwk_config = saved_qwk_;
        AreasScanned = saved_scanned_;
        ReaderEnvTest::TearDown();
    }

    Area* AddArea(const std::string& echo, std::uint32_t type) {
        const std::filesystem::path dir = root_ / "areas" / echo;
        std::filesystem::create_directories(dir);
        // Opus *.MSG keeps the written time as a stamp up to 2107.
        auto a = AreaList::NewArea(kFmtOpus);
        // Joining an empty name adds the trailing separator to the directory's path.
        a->set_texts(echo, echo, (dir / "").string());
        a->cfg().areano = next_id_++;
        a->cfg().type = type;
        a->cfg().aka.reset_parse("2:280/1");
        // The pointer is taken before the move leaves a empty. Areas owns the area from then on,
        // and the caller must not delete it.
        Area* p = a.get();
        Areas.Append(std::move(a));
        return p;
    }

    static std::vector<PacketStoredMsg> Stored(Area* a) {
        std::vector<PacketStoredMsg> out;
        a->Open();
        // The numbers are copied, so the loop does not depend on the area's own list while
        // messages are loaded.
        const std::vector<std::uint32_t> numbers(a->msgno_list.numbers().begin(),
                                                 a->msgno_list.numbers().end());
        for (const std::uint32_t n : numbers) {
            MessageRecord m;
            // A message that does not load is left out, so the result can be shorter than the
            // list.
            if (!a->LoadMsg(m, n)) continue;
            PacketStoredMsg s;
            s.msgno = n;
            s.from = m.from;
            s.to = m.to;
            s.subject = m.subject;
            // A null text becomes an empty string, as a std::string must not be made from a null
            // pointer.
            s.text = m.text ? m.text : "";
            s.attr = m.attr;
            s.written = m.written;
            out.push_back(s);
        }
        a->Close();
        return out;
    }

    static void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
        std::ofstream f(p, std::ios::binary);
        f << bytes;
    }
    // A missing file reads as an empty string; use Exists to tell the two apart.
    static std::string ReadFile(const std::filesystem::path& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    static bool Exists(const std::filesystem::path& p) { return std::filesystem::exists(p); }

    std::filesystem::path home_, in_, out_;
    QwkConfig qwk_;
    QwkConfig* saved_qwk_ = nullptr;
    bool saved_scanned_ = false;
    // Optional so that the wiring can begin in the middle of SetUp and end before the base's
    // TearDown.
    std::optional<ProgramWiring> wired_;
};
