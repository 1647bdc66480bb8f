// The key-binding file: read into bindings and macros, sorted into the sets,
// and every set looked at.
#include "app/config/keys.h"
#include "fuzz_app.h"
#include "fuzz_target.h"

VRN_FUZZ_TARGET(keyfile) {
    vrn_fuzz::temp_dir dir;
    if (!dir.ok()) return 0;
    dir.put("virekeys.cfg", std::string_view(reinterpret_cast<const char*>(data), size));
    vrn_fuzz::app_guard guard(dir);
    guard.record().paths.keys_file = "virekeys.cfg";
    try {
        ReadKeyBindings(1);
        for (std::uint32_t set : {KeySet::AreaList, KeySet::Editor, KeySet::MsgList,
                                  KeySet::Nodelist, KeySet::Reader, KeySet::FilePicker})
            for (const KeyBinding& b : KeySetBindings(set)) IsKeyMacro(b.key, set);
    } catch (const vrn_fuzz::error_exit_thrown&) {
    }
    return 0;
}
