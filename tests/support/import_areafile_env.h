// A scratch directory and an area importer whose areas, errors, registered
// files and configuration calls are captured, for the tests of the readers of
// other programs' configuration files; and byte-image builders for their
// record files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/areas/area_defs.h"
#include "arealists/importer.h"
#include "arealists/reader_util.h"
#include "lib/crc.h"
#include "lib/hooks.h"
#include "tests/support/file_bytes.h"

namespace importtest {

// What the hooks recorded during one test, in the order of the calls.
struct Seen {
    std::vector<AreaDef> areas;
    std::vector<std::string> errors, registered, addresses, users, origins, descs, desc_files;
};
// The hook lambdas capture nothing and so can write only to a global. Being inline, it is one
// object for all sources of a test program that include this header.
inline Seen seen;

// One attribute bit per kind in the second word, so a test sees which pair an area got.
constexpr std::uint32_t kNetBit = 1u << 20, kEchoBit = 1u << 21, kNewsBit = 1u << 22,
                        kEmailBit = 1u << 23, kLocalBit = 1u << 24;

// A test writes its input files with write(), calls run() with the program's keyword, then looks
// at `seen` or area().
class ImportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The record outlives the fixture object, so the areas of the test before would otherwise
        // still be in it.
        seen = Seen{};
        vhooks::add_area_def = [](AreaDef& def) {
            // Stores a copy, so what is checked later is the definition as it stood at this call.
            seen.areas.push_back(def);
            return true;
        };
        // Cleared rather than captured, so that a function set by an earlier test takes no part.
        vhooks::area_origin_index = nullptr;
        vhooks::cfg_error = [](std::string_view t) { seen.errors.emplace_back(t); };
        vhooks::foreign_cfg_file = [](std::string_view p, std::string_view) {
            seen.registered.emplace_back(p);
        };
        vhooks::cfg_address = [](std::string_view t) { seen.addresses.emplace_back(t); };
        vhooks::cfg_username = [](std::string_view t) { seen.users.emplace_back(t); };
        vhooks::cfg_origin = [](std::string_view t) { seen.origins.emplace_back(t); };
        vhooks::load_area_desc_file = [](std::string_view t) { seen.desc_files.emplace_back(t); };
        vhooks::set_area_desc_by_echo_id = [](std::string_view id, std::string_view d) {
            // Joined as "id=description", so a test compares the pair as one string.
            seen.descs.push_back(std::string(id) + "=" + std::string(d));
        };
        vhooks::generated_fixed_ids = nullptr;
        dir = std::filesystem::temp_directory_path() /
              ("vrn_import_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory of the same name can be left from a run that ended early, and its files
        // would mix with this test's.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // The path is built without a closing slash, so it is added here.
        imp.area_path = dir.string() + "/";
        imp.fido_msg_type = 32;
        imp.attr_netmail.word[1] = kNetBit;
        imp.attr_echo.word[1] = kEchoBit;
        imp.attr_news.word[1] = kNewsBit;
        imp.attr_email.word[1] = kEmailBit;
        imp.attr_local.word[1] = kLocalBit;
    }
    void TearDown() override {
        // The hooks are global and would go on recording into `seen` in tests that do not use this
        // fixture.
        vhooks::add_area_def = nullptr;
        vhooks::cfg_error = nullptr;
        vhooks::foreign_cfg_file = nullptr;
        vhooks::cfg_address = nullptr;
        vhooks::cfg_username = nullptr;
        vhooks::cfg_origin = nullptr;
        vhooks::load_area_desc_file = nullptr;
        vhooks::set_area_desc_by_echo_id = nullptr;
        std::filesystem::remove_all(dir);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    void write(const std::string& name, const std::string& bytes) {
        // The name may contain subdirectories, as in "sub/file", which an output stream does not
        // create.
        std::filesystem::create_directories((dir / name).parent_path());
        testsupport::write_file(dir / name, bytes);
    }
    // Hands back the reader's result unchecked, so a test can expect a failure as well.
    int run(const char* word, const std::string& rest) {
        return imp.read_areafile(keyword_hash(word), rest);
    }
    // Gives the first match, or null when there is none. The pointer goes into the vector, so it
    // is good only until another area is added.
    const AreaDef* area(std::string_view id) const {
        for (const AreaDef& a : seen.areas)
            if (a.echo_id == id) return &a;
        return nullptr;
    }

    std::filesystem::path dir;
    area_importer imp;
};

// A record image of `size` zero bytes with fields put at offsets.
struct Rec {
    std::string b;
    explicit Rec(std::size_t size) : b(size, '\0') {}
    // Stops with an exception when the offset is outside the image. Like the other setters it
    // returns the record, so calls can be chained.
    Rec& u8(std::size_t at, unsigned v) {
        b.at(at) = static_cast<char>(v);
        return *this;
    }
    Rec& u16(std::size_t at, unsigned v) {
        // Low byte first: 0x1234 is stored as 34 12.
        b.at(at) = static_cast<char>(v & 0xFF);
        b.at(at + 1) = static_cast<char>((v >> 8) & 0xFF);
        return *this;
    }
    // Takes eight bytes, two for each number, in the order zone, net, node, point.
    Rec& addr(std::size_t at, unsigned z, unsigned n, unsigned no, unsigned p) {
        return u16(at, z).u16(at + 2, n).u16(at + 4, no).u16(at + 6, p);
    }
    // A zero-terminated text.
    Rec& text(std::size_t at, std::string_view s) {
        // Writes no terminator but relies on the zeros already there, so the field must be longer
        // than the text. A text running past the end of the image would lengthen it.
        b.replace(at, s.size(), s);
        return *this;
    }
    // A length byte and the text.
    Rec& pascal(std::size_t at, std::string_view s) {
        // One byte holds the length, so the text may have at most 255 characters.
        u8(at, static_cast<unsigned>(s.size()));
        b.replace(at + 1, s.size(), s);
        return *this;
    }
    // Implicit, so that a record can be passed directly where a byte string is wanted, as to
    // write().
    operator std::string() const { return b; }
};

inline bool same_addr(const ftn_addr& a, unsigned z, unsigned n, unsigned no, unsigned p) {
    return a.zone == z && a.net == n && a.node == no && a.point == p;
}

}  // namespace importtest
