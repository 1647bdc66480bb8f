// AREAFILE lines of readers that change the configuration: the names,
// addresses and origins they add and the paths they fill come back into it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/areas/area_defs.h"
#include "app/areas/area_list.h"
#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "arealists/importer.h"

namespace {

class AreaFileImport : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_cfg_ = cfg;
        saved_importer_ = importer;
        cfg = &rec_;
        importer = &imp_;
        ResetCfgReader();
        Areas.Clear();
        ResetAreaDefCounters();
        dir_ = std::filesystem::temp_directory_path() /
               ("vrn_areafile_import_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        Areas.Clear();
        cfg = saved_cfg_;
        importer = saved_importer_;
        std::filesystem::remove_all(dir_);
    }
    ConfigRecord rec_;
    area_importer imp_;
    ConfigRecord* saved_cfg_ = nullptr;
    area_importer* saved_importer_ = nullptr;
    std::filesystem::path dir_;
};

TEST_F(AreaFileImport, TimEdSettingsReachTheConfiguration) {
    std::ofstream(dir_ / "timed.cfg")
        << "NAME Jane Doe\r\nADDRESS 2:5020/9\r\nHUDSONPATH /t/hudson\r\nJAMLOG /t/jam\r\n"
           "LASTREAD lastread.tim\r\nSQUISHOFFSET 3\r\n"
           "ECHOAREA Echo FIDO.ECHO /t/echo -J\r\n";
    ASSERT_TRUE(ReadAreaFile(Areas, "timEd " + dir_.string()));
    ASSERT_FALSE(cfg->ident.users.empty());
    EXPECT_EQ(cfg->ident.users.back().name, "Jane Doe");
    EXPECT_FALSE(cfg->ident.akas.empty());
    EXPECT_EQ(cfg->paths.hudson_path, "/t/hudson/");
    EXPECT_EQ(cfg->paths.jam_path, "/t/jam/");
    EXPECT_EQ(cfg->paths.msg_lastread_name, "lastread.tim");
    EXPECT_EQ(cfg->paths.squish_user_number, 3);
    EXPECT_EQ(Areas.count(), 1u);
}

// The Squish user directory and the Virebase path that a reader finds reach
// the configuration, so the user files are looked for where the other program
// keeps them.
TEST_F(AreaFileImport, UserAndVirebasePathsReachTheConfiguration) {
    const std::string d = dir_.string() + "/";
    std::ofstream(dir_ / "squish.cfg") << "EchoArea FIDO.SQ " << d << "sq -$\r\n";
    std::string lora(7618, '\0');
    lora.replace(443, 9, "/t/hudson");
    std::ofstream(dir_ / "config.dat", std::ios::binary) << lora;
    const struct {
        std::string line;
        std::string CfgPaths::*field;
        std::string expected;
    } cases[] = {
        {"Squish " + d + "squish.cfg", &CfgPaths::squish_user_dir, d},
        {"LoraBBS " + d, &CfgPaths::virebase_path, "/t/hudson/"},
    };
    for (const auto& c : cases) {
        rec_ = ConfigRecord{};
        ReadAreaFile(Areas, c.line);
        EXPECT_EQ(rec_.paths.*c.field, c.expected) << c.line;
    }
}

}  // namespace
