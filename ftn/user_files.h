// User files of bulletin-board packages: finding a user by name (exactly or by a
// "*"/"?" pattern), adding a missing user, and the per-user posted counter and
// last-read value that some packages keep in the user record.
//
// The driver opens the file(s) with its own access and share mode and hands the
// objects here; a VUser only positions, reads and writes whole records and never
// closes a file. Records are kept as raw bytes and only the known fields are
// touched, so everything else the package stores survives a rewrite unchanged.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/file.h"

class vlog;

class VUser {
  public:
    explicit VUser(std::size_t record_size, std::size_t name_width);
    virtual ~VUser();
    VUser(const VUser&) = delete;
    VUser& operator=(const VUser&) = delete;

    // The record in the buffer is a live (not deleted) user.
    virtual bool is_valid() const = 0;
    // Reads one record at the file's current position and takes its name; the
    // result is is_valid(), and false without a file or on a short read.
    virtual bool read_next() = 0;
    // found index := current, found := true.
    virtual void found();
    // Adds n to the posted counter of the current record (re-read and written back).
    virtual void inc_posted(std::uint32_t n);
    // The last-read value of the current record (re-read); 0 when there is none.
    virtual std::uint32_t get_lastread();
    // Re-reads the current record, sets its last-read value and writes it back.
    virtual void set_lastread(std::uint32_t value);
    // Prepares the buffer as a new record for the name.
    virtual void recinit(std::string_view name);

    // The user file; null means none. Not owned.
    void set_file(vfile* file) { file_ = file; }
    vfile* file() const { return file_; }

    // Seeks to index x record size when index <= count (the count itself is where
    // add writes); otherwise current := count and false.
    bool goto_record(std::uint32_t index);
    bool next_record() { return goto_record(current_ + 1); }
    bool prev_record() { return goto_record(current_ - 1); }
    // The record at current x record size, raw into the buffer; false unless a
    // whole record was read.
    bool read_record();
    // Writes the buffer at current x record size; false when not all was written.
    bool write_record();

    // Searches the whole file for a live record of that name (case ignored). With
    // wildcard set, name is a "*"/"?" pattern and the name found, as stored, goes
    // to *out when out is given. Returns the found flag.
    bool find(std::string_view name, std::string* out = nullptr, bool wildcard = false);
    bool find_wild(std::string_view pattern, std::string* out) { return find(pattern, out, true); }
    // The drivers' user look-up: finds `name` as a pattern and writes the stored
    // name over it (at most room - 1 characters); null when none matches.
    char* find_wild_into(char* name, std::size_t room) {
        std::string found;
        if (!name || room == 0 || !find_wild(name, &found)) return nullptr;
        const std::size_t n = std::min(found.size(), room - 1);
        std::memcpy(name, found.data(), n);
        name[n] = 0;
        return name;
    }
    // Appends a record for the name behind the last record of the file (with the
    // package's side records) and marks it found. False, and not found, when the
    // record could not be written or does not read back as a live user.
    bool add(std::string_view name);

    bool is_found() const { return found_; }
    std::uint32_t found_index() const { return found_index_; }
    std::uint32_t current() const { return current_; }
    std::uint32_t count() const { return count_; }
    std::uint32_t record_size() const { return static_cast<std::uint32_t>(buffer_.size()); }
    // The name of the record last read or prepared, as a plain text.
    const std::string& name() const { return name_; }
    std::span<const std::uint8_t> buffer() const { return buffer_; }

  protected:
    // Reads record_size bytes at the current position; true when all arrived. A
    // short read leaves the rest of the buffer as it was.
    bool read_raw();
    // Whole records in the file now (0 without a file).
    std::uint32_t records_in_file();
    // Called by find before it counts (a record size learned from the file).
    virtual void prepare_find() {}
    // Records that go with a newly added user in the package's other files.
    virtual void write_side_records() {}
    // For packages whose user number is not the record index.
    void set_found_index(std::uint32_t n) { found_index_ = n; }
    void resize_buffer(std::size_t size) { buffer_.assign(size, 0); }

    // Field access on the record buffer; out-of-record offsets read 0 and write nothing.
    std::uint8_t get8(std::size_t off) const;
    std::uint16_t get16(std::size_t off) const;
    std::uint32_t get32(std::size_t off) const;
    void put8(std::size_t off, std::uint8_t v);
    void put16(std::size_t off, std::uint16_t v);
    void put32(std::size_t off, std::uint32_t v);

    // Name forms of the packages: a length byte and up to name_width - 1
    // characters, or a terminated text in name_width bytes.
    void take_pascal_name(std::size_t off);
    void take_terminated_name(std::size_t off);
    void store_pascal_name(std::size_t off, std::string_view name);

    std::vector<std::uint8_t> buffer_;
    std::string name_;
    std::size_t name_width_;

  private:
    vfile* file_ = nullptr;
    bool found_ = false;
    std::uint32_t found_index_ = 0;
    std::uint32_t current_ = 0;
    std::uint32_t count_ = 0;
};

// Ezycom "USERS.BBS" (128-byte records) with "USERSEXT.BBS", whose records are
// 192 bytes below package version 110 and 320 from it on.
class EzycomUser : public VUser {
  public:
    EzycomUser();
    bool is_valid() const override;
    bool read_next() override;
    void inc_posted(std::uint32_t n) override;
    void recinit(std::string_view name) override;

    void set_version(int version) { version_ = version; }
    int version() const { return version_; }
    void set_ext_file(vfile* ext) { ext_ = ext; }
    std::size_t ext_record_size() const { return version_ < 110 ? 192 : 320; }

  protected:
    void write_side_records() override;

  private:
    int version_ = 102;
    vfile* ext_ = nullptr;
};

// The Hudson-like 158-byte user record shared by Hudson and Virebase "users" files.
class HudsonUser : public VUser {
  public:
    HudsonUser();
    bool is_valid() const override;
    bool read_next() override;
    void inc_posted(std::uint32_t n) override;
    std::uint32_t get_lastread() override;
    void set_lastread(std::uint32_t value) override;
    void recinit(std::string_view name) override;
};

// Virebase "users.dat": the Hudson record with a 32-bit last-read value at 72.
class VirebaseUser : public HudsonUser {
  public:
    std::uint32_t get_lastread() override;
    void set_lastread(std::uint32_t value) override;
};

// RemoteAccess 2 "users.bbs" (1016-byte records) with the name index
// "usersidx.bbs" and the extension file "usersxi.bbs".
class RA2User : public VUser {
  public:
    static constexpr std::size_t kIndexRecord = 8;
    static constexpr std::size_t kExtRecord = 200;

    RA2User();
    bool is_valid() const override;
    bool read_next() override;
    void inc_posted(std::uint32_t n) override;
    std::uint32_t get_lastread() override;
    void set_lastread(std::uint32_t value) override;
    void recinit(std::string_view name) override;

    void set_index_file(vfile* idx) { index_ = idx; }
    void set_ext_file(vfile* ext) { ext_ = ext; }
    // The index value of a name: CRC-32 of the upper-cased name, no final inversion.
    static std::uint32_t name_crc(std::string_view name);

  protected:
    void write_side_records() override;

  private:
    vfile* index_ = nullptr;
    vfile* ext_ = nullptr;
};

// Maximus "user.bbs": the record size is learned from the first record, and a
// user's number is the one stored in the record, not its position.
class MaximusUser : public VUser {
  public:
    MaximusUser();
    bool is_valid() const override;
    bool read_next() override;
    void found() override;
    void recinit(std::string_view name) override;

    std::uint32_t highest_user_number() const { return highest_; }

  protected:
    void prepare_find() override;

  private:
    void learn_record_size();
    std::uint32_t highest_ = 0;
    bool learn_size_ = true;
};

// PCBoard "USERS" (400-byte records, blank-padded names) and "USERS.INF".
class PcbUser : public VUser {
  public:
    static constexpr std::size_t kInfHeader = 16;

    PcbUser();
    bool is_valid() const override;
    bool read_next() override;

    // "USERS.INF", its 16-byte header as read by the driver, and the offset of
    // the mail-waiting bit map inside the conference data of a user record (the
    // part behind the fixed part; 0 in the package's own layout).
    void set_users_inf(vfile* inf, std::span<const std::uint8_t> header, std::uint32_t map_offset);
    // Sets or clears the user's mail-waiting marks for the conference; false
    // (nothing changed) when the name is not found.
    bool set_mail_waiting(std::string_view name, std::uint32_t conference, bool flag);

  private:
    vfile* inf_ = nullptr;
    std::vector<std::uint8_t> inf_header_;
    std::uint32_t map_offset_ = 0;
};

// AdeptXBBS "Users": 1266-byte records with a terminated name.
class XbbsUser : public VUser {
  public:
    XbbsUser();
    bool is_valid() const override;
    bool read_next() override;
};

// A driver's start-up look-up: finds the name in the user file at `path`; when
// it is missing, logs "* User "<name>" not found in <path>.", adds it and logs
// "* Now added with user number <n>.". Returns the found flag.
bool find_or_add_user(VUser& user, std::string_view name, std::string_view path, vlog* log);
