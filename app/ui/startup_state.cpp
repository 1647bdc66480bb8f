// The state start-up settles for the whole run, and the version texts.
#include "app/ui/startup_state.h"

#include <cstdio>
#include <cstdlib>

#include "lib/log.h"
#include "platform/ppath.h"

StartupOptions StartOpts;
bool DBridgeMode = false;
std::string LongVersionText;
std::string ShortVersionText;
ConfigPaths ConfigLocation;
vlog ProgramLog;

namespace {

// Identity of the program.
constexpr const char* kLongName = "Vireon";
constexpr const char* kShortName = "VRN";
constexpr const char* kLongSuffix = "/2";
constexpr const char* kShortSuffix = "2";
constexpr int kVersionMajor = 3;
constexpr int kVersionMinor = 0;
constexpr int kVersionPatch = 1;

}  // namespace

void BuildVersionTexts() {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s%s%s%s %s%i.%i.%i%s", "", kLongName, "", kLongSuffix, "",
                  kVersionMajor, kVersionMinor, kVersionPatch, "");
    LongVersionText = buf;
    std::snprintf(buf, sizeof buf, "%s%s%s%s %s%i.%i.%i%s", "", kShortName, "", kShortSuffix, "",
                  kVersionMajor, kVersionMinor, kVersionPatch, "");
    ShortVersionText = buf;
}

SearchEnvironment CurrentSearchEnvironment() {
    SearchEnvironment env;
    auto get = [](const char* n) {
        const char* v = std::getenv(n);
        return std::string(v ? v : "");
    };
    env.vrn2 = get("VRN2");
    env.vireon = get("VIREON");
    env.vrn = get("VRN");
    env.cwd = ppath::current_dir();
    if (env.cwd.size() > 1 && env.cwd.back() == '/') env.cwd.pop_back();
    env.program_dir = ppath::program_dir();
    return env;
}
