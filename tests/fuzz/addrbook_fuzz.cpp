// The address book file as another program (or damage) may have left it:
// look-ups, a counted use, an insert, a delete and a pack. The input holds
// only what the fuzzer should vary: a byte of choices, then the used part of
// each record (its fields, kUsed bytes); the harness adds the header and each
// record's reserved tail, which no reader looks into.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/address/address_book.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "lib/hooks.h"
#include "msgbase/message.h"

namespace {

constexpr std::size_t kUsed = 1136;  // the fields end at 1133
constexpr std::size_t kMaxRecords = 16;

const std::filesystem::path& Dir() {
    static const std::filesystem::path dir = [] {
        const auto d = vrn_fuzz::process_dir() / "addrbook";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

std::string Field(const std::uint8_t* b, std::size_t n) {
    std::size_t len = 0;
    while (len < n && b[len]) ++len;
    return std::string(reinterpret_cast<const char*>(b), len);
}

}  // namespace

VRN_FUZZ_TARGET(addrbook) {
    if (size < 1) return 0;
    const unsigned choices = data[0];
    ++data;
    --size;
    std::string file(vuserbase::kHeaderSize, '\0');
    std::size_t records = 0;
    for (std::size_t at = 0; at < size && records < kMaxRecords; at += kUsed, ++records) {
        std::string rec(reinterpret_cast<const char*>(data + at), std::min(kUsed, size - at));
        // A cut last record stays cut, as a damaged file ends.
        if (rec.size() == kUsed || (choices & 0x80)) rec.resize(AddressRecord::kSize, '\0');
        file += rec;
    }
    std::ofstream(Dir() / "vireuser.lst", std::ios::binary | std::ios::trunc)
        .write(file.data(), static_cast<std::streamsize>(file.size()));

    vhooks::wait_lock_retry = [](unsigned long, int, const char*) { return 0; };
    AddressbookSettings s;
    s.home = Dir().string();
    s.collect = static_cast<int>(choices % 3);
    s.robot_names = {"AreaFix"};
    s.user_names = {"Joe User"};
    // Names the book holds (the first record's name and macro) and one it may not.
    std::vector<std::string> names = {"john smith"};
    if (size >= 148) {
        names.push_back(Field(data + 20, 128));
        names.push_back(Field(data, 20));
    }
    for (std::string name : names) {
        std::string address;
        MessageRecord m;
        LookupAddressbook(s, name, &address, 1 << (choices >> 2 & 3), &m);
    }
    AddressbookPerson p;
    p.name = names.size() > 1 && (choices & 0x40) ? names[1] : "John Smith";
    p.fido = ftn_addr(2, 280, 1, 0);
    p.area_type = (choices & 0x20) ? 2 : 1;
    AddToAddressbook(s, p, (choices & 0x10) != 0);
    vuserbase b(s.home);
    if (!b.ok()) return 0;
    for (long i = 0; i <= b.last && i < 64; ++i) b.read(i);
    if (names.size() > 1) b.find(names[2], true);
    b.record = AddressRecord{};
    b.record.name = "New Person";
    b.store(false);
    if (b.read(0)) {
        b.record.deleted ^= 1;
        b.write(0, false);
    }
    b.pack();
    return 0;
}
