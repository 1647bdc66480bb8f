// A scratch directory and a captured importer for the readers of other
// programs' area files: each area handed to the area definitions, each
// address and origin line added to the configuration, each file registered.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/areas/area_defs.h"
#include "arealists/importer.h"
#include "lib/bytes.h"
#include "lib/crc.h"
#include "lib/hooks.h"
#include "tests/support/file_bytes.h"

namespace testsupport {

// The calls of one test in their order; SetUp empties it, since the global below lives on between
// tests.
struct ImportSeen {
    std::vector<AreaDef> areas;
    std::vector<std::string> addresses, origins, errors, registered;
};
inline ImportSeen import_seen;

// Files are written first, then run() reads them through the importer, and the hooks leave the
// results in `import_seen` for area() and ids() to search.
class ImportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        import_seen = ImportSeen{};
        vhooks::add_area_def = [](AreaDef& def) {
            // Copied at the time of the call, so later changes to the importer's own object do not
            // show.
            import_seen.areas.push_back(def);
            return true;
        };
        // Set to null, not captured, to drop a function that an earlier test may have left.
        vhooks::area_origin_index = nullptr;
        vhooks::cfg_error = [](std::string_view t) { import_seen.errors.emplace_back(t); };
        vhooks::cfg_address = [](std::string_view t) { import_seen.addresses.emplace_back(t); };
        vhooks::cfg_origin = [](std::string_view t) { import_seen.origins.emplace_back(t); };
        vhooks::foreign_cfg_file = [](std::string_view path, std::string_view) {
            import_seen.registered.emplace_back(path);
        };
        dir = std::filesystem::temp_directory_path() /
              ("vrn_import_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removed first, because an interrupted run with the same process number and test name may
        // have left files.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        imp.fido_msg_type = 16;
        // Each kind gets a different bit of the first word, so the attributes of an area tell
        // which kind the reader took it for.
        imp.attr_netmail.word[0] = 0x100;  // LOC
        imp.attr_echo.word[0] = 0x2;
        imp.attr_local.word[0] = 0x1000;
    }
    void TearDown() override {
        // Takes the recording functions out again, as the hooks are shared by the whole test
        // program.
        vhooks::add_area_def = nullptr;
        vhooks::cfg_error = nullptr;
        vhooks::cfg_address = nullptr;
        vhooks::cfg_origin = nullptr;
        vhooks::foreign_cfg_file = nullptr;
        std::filesystem::remove_all(dir);
    }
    // Makes no subdirectories: a name with a directory in it needs that directory to exist
    // already.
    void write(const std::string& name, const std::string& bytes) { write_file(dir / name, bytes); }
    static std::string image(const vbytes::ByteWriter& w) {
        return std::string(w.data().begin(), w.data().end());
    }
    // Runs the reader of the program word on the line as the configuration
    // does; returns what it printed.
    std::string run(std::string_view word, const std::string& rest) {
        ::testing::internal::CaptureStdout();
        // Not a fatal check: those can't be used in a function that returns a value, and leaving
        // early would also keep the capture of the output open for the next call.
        EXPECT_EQ(imp.read_areafile(keyword_hash(word), rest), 1);
        return ::testing::internal::GetCapturedStdout();
    }
    // Null when no area has this id; the pointer is valid until the next area is recorded.
    const AreaDef* area(std::string_view id) const {
        for (const AreaDef& a : import_seen.areas)
            if (a.echo_id == id) return &a;
        return nullptr;
    }
    // In the order of adding and with repeats kept, so a test can check sequence and duplicates at
    // once.
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const AreaDef& a : import_seen.areas) out.push_back(a.echo_id);
        return out;
    }
    // With the closing slash, ready for a file name to be appended.
    std::string d() const { return dir.string() + "/"; }

    std::filesystem::path dir;
    area_importer imp;
};

// Overwrites the bytes of a record image at an offset.
inline void put(std::string& rec, std::size_t at, const std::string& bytes) {
    // Replaces as many bytes as it puts in, so the record keeps its length as long as the field
    // ends within it. An offset beyond the end throws.
    rec.replace(at, bytes.size(), bytes);
}
// Returned as a string, so fields can be joined with + into a record or laid over one with put().
inline std::string pstr(std::string_view s, std::size_t width) {
    vbytes::ByteWriter w;
    w.pascal_text(s, width);
    return std::string(w.data().begin(), w.data().end());
}
inline std::string zstr(std::string_view s, std::size_t width) {
    vbytes::ByteWriter w;
    w.text(s, width);
    return std::string(w.data().begin(), w.data().end());
}
inline std::string u8s(unsigned v) {
    // Built by count, so a zero value still gives a string of one byte.
    return std::string(1, static_cast<char>(v));
}
inline std::string le32(std::uint32_t v) {
    // Low half first: 0x12345678 becomes 78 56 34 12.
    return le16(v & 0xFFFF) + le16(v >> 16);
}
// Eight bytes: 2, 280, 0, 1 gives 02 00 18 01 00 00 01 00.
inline std::string addr(unsigned z, unsigned n, unsigned no, unsigned p) {
    return le16(z) + le16(n) + le16(no) + le16(p);
}

}  // namespace testsupport
