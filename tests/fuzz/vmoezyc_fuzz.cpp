// An Ezycom board made of the input's chunks (header file, text file,
// last-read file): counted, opened, scanned, the messages loaded and dumped,
// closed.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "fuzz_files.h"
#include "fuzz_target.h"
#include "msgbase/ezycom/ezycom.h"

VRN_FUZZ_TARGET(vmoezyc) {
    // One tree for the whole run, emptied for each input: making and removing
    // directories per input costs more than the driver's work.
    static const std::filesystem::path dir = [] {
        const std::filesystem::path d = vrn_fuzz::process_dir() / "ezycom";
        std::filesystem::create_directories(d / "msg/AREA1");
        std::filesystem::create_directories(d / "user");
        return d;
    }();
    // What the driver made besides the three files goes, its folders stay.
    for (const char* sub : {"msg/AREA1", "user"}) vrn_fuzz::empty_dir(dir / sub);
    vrn_fuzz::chunk_reader in(data, size);
    // Empty chunks stay as empty files: an empty file and a missing one take
    // different paths.
    for (const char* name : {"msg/AREA1/MSGH007.BBS", "msg/AREA1/MSGT007.BBS", "user/LASTCOMB.BBS"})
        vrn_fuzz::write_whole(dir / name, in.next());
    vrn_fuzz::driver_guard guard;
    msgbase_cfg.usernames = {"Sysop"};
    msgbase_cfg.max_msg_size = 4096;
    const std::string root = dir.string() + "/";
    // No package configuration in the fresh directory: the older file names.
    ::setenv("EZY", root.c_str(), 1);
    ::unsetenv("TASK");
    EzycomInit(root + "msg/", root + "user/", 0);
    {
        EzycomArea a;
        a.cfg.board = 7;
        vrn_fuzz::scan_unopened(a, false);
        vrn_fuzz::exercise_area(a, 200);
    }
    EzycomExit();
    return 0;
}
