// Find-first scanning of a file specification with wildcards ('*', '?', matched
// without regard to case) and a DOS attribute mask, giving each entry's name, size,
// attributes and last-write date and time in FAT form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class vfindfile {
  public:
    vfindfile();
    ~vfindfile();
    vfindfile(const vfindfile&) = delete;
    vfindfile& operator=(const vfindfile&) = delete;

    // What to search: a directory and a name pattern ("c:\fido\in\*.pkt").
    void set_spec(std::string_view spec);
    // Entries with these attributes are found too (files without them always are).
    void include_readonly();
    void include_hidden();
    void include_system();
    void include_directories();
    void include_archived();

    // Starts a new search; true when an entry was found.
    bool first();
    bool next();
    // Ends the search and drops its record; false when there was none.
    bool close();

    const std::string& name() const;
    std::int64_t size() const;
    const std::string& spec() const;
    std::uint32_t attributes() const;
    bool is_readonly() const { return attributes() & 0x01; }
    bool is_hidden() const { return attributes() & 0x02; }
    bool is_system() const { return attributes() & 0x04; }
    bool is_directory() const { return attributes() & 0x10; }
    bool is_archived() const { return attributes() & 0x20; }

    // Last write, from the FAT date and time of the entry (seconds in 2-second steps).
    std::uint16_t fat_date() const;
    std::uint16_t fat_time() const;
    int year() const { return (fat_date() >> 9) + 1980; }
    int month() const { return (fat_date() >> 5) & 0x0F; }
    int day() const { return fat_date() & 0x1F; }
    int hour() const { return fat_time() >> 11; }
    int minute() const { return (fat_time() >> 5) & 0x3F; }
    int second() const { return (fat_time() & 0x1F) * 2; }

  private:
    struct Search;
    Search& record();
    std::unique_ptr<Search> rec_;
};
