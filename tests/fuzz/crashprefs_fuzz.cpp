// crashmail's configuration read by the quick install: no line of the
// configuration it writes holds a control character.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "app/start/install.h"
#include "fuzz_files.h"
#include "fuzz_target.h"

// Runs the install on the input with descriptor 1 pointed at /dev/null, then reads back the
// configuration and traps on a forbidden byte.
VRN_FUZZ_TARGET(crashprefs) {
    vrn_fuzz::temp_dir dir;
    if (!dir.ok()) return 0;
    dir.put("crashmail.prefs", std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string config = (dir.path() / "vrn2.cfg").string();
    // What the install says goes nowhere.
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) ::dup2(quiet, 1);
    QuickInstallTo(config, dir.path().string(),
                   [](const char*) -> std::optional<std::string> { return std::nullopt; });
    // Text still buffered must go out while descriptor 1 is /dev/null, or it would appear on the
    // restored output.
    std::fflush(stdout);
    if (saved >= 0) ::dup2(saved, 1);
    if (saved >= 0) ::close(saved);
    if (quiet >= 0) ::close(quiet);
    std::ifstream in(config, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), {}};
    for (const char c : written) {
        // As unsigned, 0xE9 is 233 and passes; as a signed char it would be negative and count as
        // below a space.
        const auto u = static_cast<unsigned char>(c);
        if ((u < ' ' && c != '\n' && c != '\t') || u == 0x7F) __builtin_trap();
    }
    return 0;
}
