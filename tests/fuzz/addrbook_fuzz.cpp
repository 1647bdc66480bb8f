// The address book file as another program (or damage) may have left it:
// look-ups, a counted use, an insert, a delete and a pack.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/vemsgs.h"
#include "app/veusrbse.h"
#include "fuzz_target.h"
#include "vall/vhooks.h"

namespace {

const std::filesystem::path& Dir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() /
                 ("vrn_addrbook_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        std::atexit([] { std::filesystem::remove_all(Dir()); });
        return d;
    }();
    return dir;
}

}  // namespace

VRN_FUZZ_TARGET(addrbook) {
    std::ofstream(Dir() / "vireuser.lst", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    vhooks::wait_lock_retry = [](unsigned long, int, const char*) { return 0; };
    AddressbookSettings s;
    s.home = Dir().string();
    s.collect = 2;
    std::string name = "john smith", address;
    MessageRecord m;
    LookupAddressbook(s, name, &address, 1, &m);
    AddressbookPerson p;
    p.name = "John Smith";
    p.fido = ftn_addr(2, 280, 1, 0);
    p.area_type = 1;
    AddToAddressbook(s, p, false);
    vuserbase b(s.home);
    if (!b.ok()) return 0;
    for (long i = 0; i <= b.last && i < 64; ++i) b.read(i);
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
