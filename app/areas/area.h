// One entry of the area list: the settings block, the echo id, description
// and path and the last-read position (the driver's home), the message-base
// driver it owns, the message-number lists the reader navigates by, its
// mark-set memberships and its state; and every way the program reaches the
// message base through it. The area hands the driver its own number and
// personal-mail lists before each driver call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "ftn/address.h"
#include "ftn/attributes.h"
#include "ftn/msg_numbers.h"
#include "lib/str_set3.h"
#include "msgbase/area.h"

struct AreaSettings;
struct MessageRecord;
struct LineRecord;

// Message-base format codes: the application's names for the codes the
// driver layer defines (msgbase/area.h, msgbase_format), so that a format is
// numbered in one place.
inline constexpr std::uint32_t kFmtHudson = msgbase_format::hudson,
                               kFmtVire = msgbase_format::virebase, kFmtJam = msgbase_format::jam,
                               kFmtSquish = msgbase_format::squish, kFmtOpus = msgbase_format::opus,
                               kFmtFts1 = msgbase_format::fts1, kFmtEzycom = msgbase_format::ezycom,
                               kFmtPcb = msgbase_format::pcboard,
                               kFmtWCat = msgbase_format::wildcat, kFmtXbbs = msgbase_format::xbbs,
                               kFmtSeparator = msgbase_format::separator;

// Area type bits.
enum AreaType : std::uint32_t {
    kTypeNet = 1,
    kTypeEmail = 2,
    kTypeEcho = 4,
    kTypeNews = 8,
    kTypeLocal = 16,
    kTypeQwk = 0x1000,
    kTypeInternet = 0x2000,
};

// Scan flags (vmo_area_cfg::flags).
enum AreaScanFlag : std::uint8_t {
    kScanStart = 1,
    kScanExclude = 2,
    kScanInclude = 4,
    kScanPersonal = 8,
    kScanPersonalExclude = 16,
    kScanPersonalInclude = 32,
};

// Stored form of a settings block inside the compiled configuration.
template <class Io>
void io_area_cfg(Io& io, vmo_area_cfg& c) {
    io(c.areano)(c.groupid)(c.originno)(c.board)(c.type)(c.msgbase);
    io(c.aka.zone)(c.aka.net)(c.aka.node)(c.aka.point);
    io(c.attr.word[0])(c.attr.word[1])(c.flags);
}

// Bits of Area::state.
enum AreaState : std::uint8_t {
    kStateUnreadChanged = 1,
    kStateReader = 2,
    kStateLastreadByNumber = 4,
    kStateUnreadKnown = 8,
    kStateScanned = 16,
    kStatePersonalScanned = 32,
    kStateImport = 64,
    kStateUnavailable = 128,  // the base was missing or unreadable when last looked at
};

class Area {
  public:
    // The driver must not be null; the area works on the driver's home.
    explicit Area(std::unique_ptr<vmo_area> driver)
        : home_(&driver->home()), driver_(driver.release()) {}
    virtual ~Area() { EndDriver(); }
    Area(const Area&) = delete;
    Area& operator=(const Area&) = delete;

    // The driver; an area made over a home of its own makes it here when it
    // is first needed, of the format the settings block names then, and
    // keeps it as long as it lives. Every driver call goes through it.
    vmo_area& driver() const { return driver_ ? *driver_ : MakeDriver(); }
    // True when the driver exists (it has been needed).
    bool has_driver() const { return driver_ != nullptr; }

    // What the area holds without a driver: reading or changing it makes
    // none, and a driver made later works on the same blocks.
    vmo_area_cfg& cfg() const { return home_->cfg; }
    VStrSet3& strings() const { return home_->strings; }
    std::uint32_t& lastread_index() const { return home_->lastread_index; }
    std::string_view echo_id() const { return home_->strings.first(); }
    std::string_view description() const { return home_->strings.second(); }
    std::string_view path() const { return home_->strings.third(); }
    std::uint32_t format() const { return home_->cfg.msgbase; }
    bool is_separator() const { return home_->cfg.msgbase == kFmtSeparator; }
    // Replaces the three texts.
    void set_texts(std::string_view echo_id, std::string_view desc, std::string_view path);

    // Driver state the list and the reader show; a driver not yet made
    // answers as a new one would, except that a base found unavailable by an
    // earlier run (the saved area state) stays so until a driver looks again.
    bool unavailable() const {
        return driver_ ? driver_->unavailable : (state & kStateUnavailable) != 0;
    }
    bool read_only_told() const { return driver_ && driver_->read_only_told; }
    std::string load_failure() const {
        return driver_ ? driver_->load_failure.str() : std::string();
    }

    // Recomputes the unread count and the membership of mark set 0 (areas
    // with unread mail); nothing happens before the area was scanned.
    void UpdateUnread();

    // Opening and closing the base (the driver counts nested opens). Open
    // makes the settings record and lists the numbers; Close writes the
    // last-read pointer, empties the personal-mail list and drops the settings.
    void Open();
    void Close();
    bool is_open() const { return driver_ && driver_->open_count > 0; }
    // Count-only and personal-mail scans for the area list. On an area that is
    // open the numbers are listed again as well, so the reader keeps its list.
    void ScanArea();
    // `progress` is told how far a scan that reads the messages has come;
    // false from it stops the scan there.
    void ScanAreaPM(const std::function<bool(std::uint32_t, std::uint32_t)>& progress = {});

    // Driver calls on an open area.
    void Lock();
    void Unlock();
    void Suspend();
    void Resume();
    // Resets the record, stores the number and loads the header (LoadHeader)
    // or header and raw text (LoadMsg); 1 when found.
    int LoadHeader(MessageRecord& msg, std::uint32_t msgno);
    int LoadMsg(MessageRecord& msg, std::uint32_t msgno);
    // The driver's bulk walk over the stored messages (vmo_area::walk_stored).
    std::size_t WalkStored(std::span<const std::uint32_t> msgnos, const stored_visitor& visit);
    void SaveHdr(std::uint32_t save_mode, MessageRecord& msg);
    // Saves through the driver and records the message in the export lists,
    // the exit-code bits and the saved-message counters. False when a new
    // message got no number in the base, that is, nothing was stored.
    bool SaveMsg(std::uint32_t save_mode, MessageRecord& msg);
    // Saves a message whose header the user edited from `before`: under the
    // base's lock the stored header is read again and every field the edit
    // left alone (links, counts, dates, addresses, attribute bits it did not
    // flip) is taken from it, so what another program wrote meanwhile stays.
    // False when nothing was stored.
    bool SaveEditedMsg(const MessageFields& before, MessageRecord& msg);
    // Sets DEL, mends the reply links of the neighbouring messages, deletes
    // through the driver, takes the number out of the list and moves the
    // last-read position back over it. The program's commands delete through
    // DeleteMsg (app/tools/delete_copy_move.h), which also moves the reader's position.
    void DeleteMsg(MessageRecord& msg);
    // Deletes the message through the driver and takes its number out of the
    // list, nothing more; true when the base no longer holds it.
    bool DelMsg(MessageRecord& msg);
    void NewMsgno(MessageRecord& msg);
    int Renumber();
    void UpdateTimesRead(MessageRecord& msg);
    // Changes fields of a stored header without writing back the rest of a
    // copy loaded earlier (header_update codes).
    int UpdateHeader(std::uint32_t msgno, const header_change& change);
    LineRecord* MakeDump(LineRecord** head, MessageRecord& msg);
    char* UserLookup(char* name, std::size_t room);
    void UpdateHighwater();
    void ResetHighwater();

    bool in_mark_set(unsigned set) const { return set < 16 && (mark_bits >> set) & 1u; }
    void set_mark_set(unsigned set, bool on);

    // The members go widest first: the list holds one area per definition.
    VTag msgno_list;
    VTag marks;
    VTag pm_list;
    VTag export_list;
    AreaSettings* settings = nullptr;  // while open, when the settings module makes one
    std::uint32_t msg_count = 0;       // saved count of the message numbers
    std::uint32_t bookmark = 0;
    std::int32_t last_unread = 0;
    std::uint16_t mark_bits = 0;
    std::uint8_t state = 0;

  private:
    // Points the driver at this area's lists.
    void Bind();
    // The saved count follows the driver's list while it holds the numbers.
    void SyncCount() { msg_count = msgno_list.count(); }
    // What the driver's last save stored but could not finish is put up for
    // the user to read whole (HoldNotice).
    void TellUnfinished();

    // Makes the driver of the settings block's format over the home (one of
    // a code that names no format does nothing, as a separator's).
    vmo_area& MakeDriver() const;

    vmo_area_home* home_;
    mutable vmo_area* driver_;  // owned; null until first needed

  protected:
    // For an area type that holds the home as a member (one allocation for
    // both); the home may be constructed after this. Its destructor ends the
    // driver before the home.
    explicit Area(vmo_area_home& member_home) : home_(&member_home), driver_(nullptr) {}
    void EndDriver() {
        delete driver_;
        driver_ = nullptr;
    }
};

// Whether writing into the area needs the user's yes: it is set read-only, or
// its base could only be opened for reading.
bool AreaAsksBeforeWriting(const Area& area);

// Routines of modules that the area operations reach and that may not exist
// yet in a build (settings, sort, area screen, packets, status line). Each
// may stay null; then its step does nothing.
struct AreaHooks {
    AreaSettings* (*make_settings)(Area& area) = nullptr;
    void (*free_settings)(AreaSettings* settings) = nullptr;
    int (*import_qwk)() = nullptr;
    int (*export_qwk)() = nullptr;
    int (*import_soup)() = nullptr;
    int (*export_soup)() = nullptr;
    bool (*area_screen_running)() = nullptr;
    void (*area_screen_leave)() = nullptr;    // sets the screen's leave request
    void (*area_screen_rebuild)() = nullptr;  // rebuilds and redraws its pick list
    // Sorts the whole list by a sort specification; true when it sorted.
    bool (*sort_areas)(std::string_view spec) = nullptr;
    void (*sound_event)(const char* event_name) = nullptr;
};
extern AreaHooks area_hooks;

// The current area, its number and the origin index taken from it.
extern Area* CurrentArea;
extern std::uint32_t CurrentAreaId;
extern std::uint32_t CurrentOriginIndex;
