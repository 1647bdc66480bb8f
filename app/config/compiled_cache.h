// Loading the configuration: from the compiled file while every source it was
// made from is unchanged and it comes from this build, else from the text;
// writing the compiled file; the registered source files and their stamps.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One file the configuration was read from. Its stamp is the full
// modification time and size, so a change within the same second, or a
// rewrite that keeps the time, is still seen.
struct CfgSourceRecord {
    std::string path;           // full path as it was opened
    std::int64_t mtime_ns = 0;  // modification time, ns since 1970
    std::int64_t size = -1;     // -1: the file did not exist
    std::uint8_t flag = 0;

    bool exists() const { return size >= 0; }

    template <class Io>
    void io(Io& io) {
        io(path);
        io(mtime_ns);
        io(size);
        io(flag);
    }
    bool operator==(const CfgSourceRecord&) const = default;
};

// A record of the file as it is now (size -1 when it does not exist).
CfgSourceRecord StampCfgSource(std::string_view path, std::uint8_t flag = 0);

// True when the file now has another time or size than the record says;
// a file that has gone counts as changed, unless it was already missing.
bool CfgFileChanged(const CfgSourceRecord& record);

// Every file read while the configuration text was compiled (registered with
// AddCfgFile); saved in the compiled file and checked when it is loaded.
extern std::vector<CfgSourceRecord> CfgSources;

// Registers a file read while compiling the configuration.
void AddCfgFile(std::string_view path, int flag);
// AddCfgFile(path, 0) unless the options hold "-NOCHK" or "/NOCHK".
void AddForeignCfgFile(std::string_view path, std::string_view options);

// Replaces the configured values with those of the run-time options ("-S",
// "-T") for this run; the compiled file still gets the configured values.
void ApplyRuntimeOptions();

// Loads the configuration: from the compiled file when it comes from this
// build and no source it was made from changed, else from the text (with the
// built-in lists first and the settings finished after). `force` is the
// recompile level (0 none, 1 "-F", 2 "-FF"); it becomes 2 when the compiled
// file is from another build. Returns true when the text was read (then the
// compiled file is to be written). A compiled file that is short, damaged or
// inconsistent is never used: the text is read instead.
bool LoadConfig(int& force);

// Writes the compiled file (through a temporary file and a rename); false
// when it could not be written, which only means the next start reads the
// text again.
bool SaveConfig();

// The bytes SaveConfig writes, and the checksum they end with.
std::vector<std::uint8_t> CompiledConfigImage();
std::uint32_t CompiledChecksum(std::span<const std::uint8_t> bytes);
