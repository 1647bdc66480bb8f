// A scratch directory for the area-list readers, the areas they define and
// what they register, and a builder for the fixed-layout records of other
// programs' files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/areas/area_defs.h"
#include "arealists/importer.h"
#include "lib/crc.h"
#include "lib/hooks.h"
#include "tests/support/file_bytes.h"

namespace importrec {

using testsupport::write_file;

// A record image of a fixed size; fields are put at their offsets.
class Record {
  public:
    // The size is fixed here and the bytes start as zero. The setters write through at(), so a
    // field that runs past the end throws std::out_of_range instead of growing the record.
    explicit Record(std::size_t size) : b_(size, '\0') {}
    Record& u8(std::size_t off, unsigned v) {
        b_.at(off) = static_cast<char>(v);
        return *this;
    }
    // Low byte first: u16(4, 0x1234) puts 0x34 at offset 4 and 0x12 at offset 5. Higher bits of v
    // are dropped.
    Record& u16(std::size_t off, unsigned v) {
        u8(off, v & 0xFF);
        return u8(off + 1, (v >> 8) & 0xFF);
    }
    Record& u32(std::size_t off, std::uint32_t v) {
        u16(off, v & 0xFFFF);
        return u16(off + 2, v >> 16);
    }
    // Copies only the characters of s, with neither padding nor a terminator; a shorter text is
    // ended by the zero fill, as long as nothing else was put there before.
    Record& text(std::size_t off, std::string_view s) {
        for (std::size_t i = 0; i < s.size(); ++i) b_.at(off + i) = s[i];
        return *this;
    }
    // Takes eight bytes, four 16-bit words in the order zone, net, node, point.
    Record& addr(std::size_t off, unsigned zone, unsigned net, unsigned node, unsigned point) {
        return u16(off, zone).u16(off + 2, net).u16(off + 4, node).u16(off + 6, point);
    }
    const std::string& bytes() const { return b_; }
    operator const std::string&() const { return b_; }

  private:
    std::string b_;
};

// The hooks set in SetUp capture nothing, so they collect what they are given in the one global
// import_seen, which SetUp empties for the next test.
struct ImportSeen {
    std::vector<AreaDef> areas;
    std::vector<std::string> registered;
    std::vector<std::string> options;  // the option text of each registration
    std::vector<std::string> addresses;
    std::vector<std::string> errors;
};
inline ImportSeen import_seen;

class ImportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        import_seen = ImportSeen{};
        vhooks::add_area_def = [](AreaDef& def) {
            import_seen.areas.push_back(def);
            return true;
        };
        vhooks::area_origin_index = nullptr;
        vhooks::foreign_cfg_file = [](std::string_view path, std::string_view options) {
            import_seen.registered.emplace_back(path);
            import_seen.options.emplace_back(options);
        };
        vhooks::cfg_address = [](std::string_view a) { import_seen.addresses.emplace_back(a); };
        vhooks::cfg_error = [](std::string_view t) { import_seen.errors.emplace_back(t); };
        // The process id and the test name keep test programs that run at the same time apart;
        // remove_all then clears what an earlier process with the same id may have left.
        dir = std::filesystem::temp_directory_path() /
              ("vrn_import_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        imp.fido_msg_type = 32;
        for (const char* v :
             {"FMAIL", "GE", "IMAIL", "IM", "FD", "LORA", "LORABBS", "OPUS", "MAXIMUS", "SQUISH"})
            ::unsetenv(v);
    }
    // The hooks go to null, not back to earlier values, and the environment variables removed in
    // SetUp stay removed for the rest of the process.
    void TearDown() override {
        vhooks::add_area_def = nullptr;
        vhooks::foreign_cfg_file = nullptr;
        vhooks::cfg_address = nullptr;
        vhooks::cfg_error = nullptr;
        std::filesystem::remove_all(dir);
    }
    std::string d() const { return dir.string() + "/"; }
    // Creates the parent directories first, so name may itself contain a subdirectory.
    void write(const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories((dir / name).parent_path());
        write_file(dir / name, bytes);
    }
    // Reads the rest of an AREAFILE line through the program word, quietly;
    // returns what was printed.
    std::string run(std::string_view word, const std::string& rest) {
        ::testing::internal::CaptureStdout();
        // EXPECT rather than ASSERT: the test goes on after a mismatch, so the capture is still
        // ended and its text returned.
        EXPECT_EQ(imp.read_areafile(keyword_hash(word), rest), 1);
        return ::testing::internal::GetCapturedStdout();
    }
    // Gives the first area with this id, or null. The pointer leads into import_seen.areas and is
    // invalid once another area is recorded.
    const AreaDef* area(std::string_view id) const {
        for (const AreaDef& a : import_seen.areas)
            if (a.echo_id == id) return &a;
        return nullptr;
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const AreaDef& a : import_seen.areas) out.push_back(a.echo_id);
        return out;
    }

    std::filesystem::path dir;
    area_importer imp;
};

// The point is written even when it is zero, as in "2:280/1.0".
inline std::string addr_text(const ftn_addr& a) {
    return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) +
           "." + std::to_string(a.point);
}

}  // namespace importrec
