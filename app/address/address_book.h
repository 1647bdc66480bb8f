// The address book "vireuser.lst": a 4096-byte header (its first byte is the
// writers' lock byte) and records of 2048 bytes, shared by every copy of the
// program. `vuserbase` opens it for one operation; every change takes the lock,
// refreshes the record count and finds its record again under the lock, and no
// lock is held while the user types.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ftn/address.h"
#include "lib/file.h"

// One record, field by field; the reserved bytes travel unchanged.
struct AddressRecord {
    static constexpr std::size_t kSize = 2048;

    std::string macro;                         // 20
    std::string name;                          // 128
    ftn_addr fido;                             // 4 x u16
    std::string internet;                      // 128
    std::uint8_t deleted = 0;                  // 0 or 1
    std::string nick;                          // 40
    std::string organisation;                  // 78
    std::string address[3];                    // 78 each
    std::string data_phone, voice_phone, fax;  // 40 each
    std::uint32_t first_used = 0, last_used = 0, times_used = 0;
    std::string homepage;    // 128
    std::string comment[3];  // 78 each
    std::array<std::uint8_t, kSize> raw{};

    static AddressRecord from_bytes(const std::uint8_t* bytes);
    // The record over its stored bytes, texts cut to their fields.
    std::array<std::uint8_t, kSize> to_bytes() const;
};

// Told when the address book cannot be opened or locked; the change is then
// not stored. Start-up installs the on-screen notice (InstallAddressbookHooks).
using AddressbookNoticeFn = void (*)(const char* text, const char* path);
inline AddressbookNoticeFn addressbook_notice = nullptr;

class vuserbase {
  public:
    static constexpr std::size_t kHeaderSize = 4096;
    static constexpr const char* kFileName = "vireuser.lst";

    // Opens (creating) the book in `home`; a failure is a notice and ok() false.
    explicit vuserbase(std::string_view home);
    ~vuserbase();
    vuserbase(const vuserbase&) = delete;
    vuserbase& operator=(const vuserbase&) = delete;

    bool ok() const { return file_.isopen(); }
    const std::string& path() const { return path_; }

    // Takes the record count from the file; sets `changed` when another
    // program wrote it since the last look.
    void refresh();
    // Record i into `record`; false (and a zeroed record) past the last.
    bool read(long i);
    // `record` at i; with count_use a live record counts one use now.
    bool write(long i, bool count_use);
    // The first record (deleted ones too) whose name, or with macros its macro
    // name, equals the text ignoring case; it becomes current. -1 when none.
    long find(std::string_view name, bool macros);

    // The writers' lock on the header's first byte, retried behind the
    // lock-retry prompt; giving up is a notice and false.
    bool lock();
    void unlock();

    // Stores `record` under the lock: over the record `match` names (found
    // again under the lock, the name by default), else appended behind the
    // last record as the file stands. Returns its number, -1 when not stored.
    long store(bool count_use, std::string_view match = {});
    // Drops deleted records (a book of only deleted records keeps one) under
    // the lock; the lock stays on the same open file throughout.
    bool pack();

    AddressRecord record;
    long current = 0;
    long last = -1;  // the last record's number; -1 none
    bool changed = false;

  private:
    bool open_file();
    std::uint64_t offset(long i) const {
        return kHeaderSize + (static_cast<std::uint64_t>(i) & 0xFFFFFF) * AddressRecord::kSize;
    }

    vfile file_;
    std::string path_;
    std::int64_t seen_size_ = -1;
    std::int64_t seen_mtime_ = -1;
    bool locked_ = false;
};

// What the address book needs of a message and its area to collect a person.
struct AddressbookPerson {
    std::string name;
    std::string internet;
    ftn_addr fido;
    int area_type = 0;               // area type bits: 1 netmail, 2 e-mail, 8 news
    std::string default_to = "All";  // the area's default addressee
};
struct AddressbookSettings {
    std::string home;
    int collect = 1;  // 0 never; 1 netmail and e-mail areas; else every area
    std::vector<std::string> robot_names;
    std::vector<std::string> user_names;
};

// What AddToAddressbook did, or why it did nothing.
enum class AddressbookOutcome {
    Stored,      // the record was added or its use counted
    Known,       // in the book already; nothing to count
    NoName,      // a blank name
    NotHere,     // the settings collect nobody from this kind of area
    Excluded,    // a robot, one of the user's names or the area's default addressee
    NoAddress,   // no address of the area's kind to store
    NotWritten,  // the book could not be opened or written
};

// Counts a use of a known person (not with no_count) or adds an unknown one
// where the settings allow. True when the book was written (or, with
// no_count, already held the person); `outcome`, when given, says which.
bool AddToAddressbook(const AddressbookSettings& settings, const AddressbookPerson& person,
                      bool no_count, AddressbookOutcome* outcome = nullptr);

struct MessageRecord;
// Resolves a typed name or macro name: `name` becomes the record's name and
// `address` (when given) its address in the area's form; the record's nick
// name becomes the message's addressee pseudonym. A record with only an
// Internet address, asked for a FidoNet address, gives that Internet address
// as `name`, REPLYADDR, and the record's name as the addressee's display
// name. False for a blank name, an unknown or deleted one, or when an address
// was asked and is blank. With `browse` the picker opens in select mode (on
// the record found, if any) and Esc there answers false.
bool LookupAddressbook(const AddressbookSettings& settings, std::string& name, std::string* address,
                       int area_type, MessageRecord* msg = nullptr, bool browse = false);

// The address book's settings from the configuration: the home directory,
// the collecting setting, the robot names and the user's names.
AddressbookSettings ConfiguredAddressbook();

// Opens the picker on the message's sender.
void BrowseAddressbook(const AddressbookSettings& settings, const MessageRecord& msg,
                       int area_type);
// Sets the addressee's (true) or the sender's pseudonym for the templates: the
// first word of the name, the user's own nick name for one of the user's
// names, else the nick name of the book's record for that name and address.
void LookupPseudonym(const AddressbookSettings& settings, MessageRecord& msg, bool addressee,
                     std::string_view own_nick, int area_type);
// Both pseudonyms of a message being written in the current area, with the
// configured book and the area's nick name.
void LookupPseudonyms(MessageRecord& msg);

// --- the picker and the record editor --------------------------------------------

// Colours and settings the picker and the form take from the pick-list setup.
struct AddressbookStyle {
    int box_type = 0;
    int border_attr = 0x1F, normal_attr = 0x17, title_attr = 0x1E, bar_attr = 0x70;
    int input_attr = 0x1F, edit_attr = 0x70;
    int scrollbar_attr = 0x1F;
    int shadow_attr = -1;  // -1: attribute 8
    bool shadow = true;
    int bar_position = 0;  // as vwinpick::position_bar
    bool wrap = false;
    bool operator==(const AddressbookStyle&) const = default;
};
extern AddressbookStyle AddressbookSettingsStyle;
// The pick-list colours, bar position, wrap and shadow switches and the
// header-input colours of the configuration.
AddressbookStyle ConfiguredAddressbookStyle();

// Edits `book.record` (already read, or zeroed for a new record) as record
// number n. True when accepted: the record then holds the edited fields. A
// full name typed that another record has loads that record into the form.
bool EditAddressRecord(vuserbase& book, long n);

// Runs the picker starting on `start_name` (outside select mode). True when it
// was left with Enter in select mode: book.record holds the chosen record.
bool RunAddressbookPicker(vuserbase& book, std::string_view start_name, bool select_mode,
                          int area_type);

// Reader commands: the sender of the message on screen added to the book (no
// use counted), and the picker opened on that sender.
void ReadAddressbookAdd();
void ReadAddressbook();

// Installs the notice shown when the book cannot be opened or locked.
void InstallAddressbookHooks();
