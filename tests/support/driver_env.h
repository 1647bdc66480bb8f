// Surroundings of a message-base driver test: a fresh directory named after the
// test, the driver settings reset to one user name, the drivers' log in that
// directory, and the lists an area fills. A fixture calls start_env() first in
// its SetUp and stop_env() last in its TearDown, after the driver's exit.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "ftn/msg_numbers.h"
#include "lib/hooks.h"
#include "lib/log.h"
#include "msgbase/area.h"

class DriverEnvTest : public ::testing::Test {
  protected:
    void start_env(std::string_view prefix, const char* user) {
        dir = std::filesystem::temp_directory_path() /
              (std::string(prefix) + "." + std::to_string(::getpid()) + "." +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        msgbase_cfg = msgbase_settings{};
        msgbase_cfg.usernames = {user};
        logname = (dir / "test.log").string();
        log.open(logname.c_str(), "vrn", "VRN", 0, 0, VSH_DENYNO);
        msgbase_cfg.log = &log;
    }
    // The log closed, the lock prompt put back, the directory removed.
    void stop_env() {
        msgbase_cfg.log = nullptr;
        log.close();
        vhooks::wait_lock_retry = vhooks::default_wait_lock_retry;
        std::filesystem::remove_all(dir);
    }
    std::string log_text() const {
        std::ifstream in(logname, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::filesystem::path dir;
    std::string logname;
    vlog log;
    VTag nums, pm;
};
