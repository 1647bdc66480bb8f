// One entry of the area list: the message-base driver it owns (which holds the
// settings block and the echo id, description and path), the message-number
// lists the reader navigates by, its mark-set memberships and its state.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "vall/vftnaddr.h"
#include "vall/vftnattr.h"
#include "vall/vstrblks.h"
#include "vall/vutltag.h"
#include "vmb3/vmoarea.h"

// Message-base format codes.
enum MsgbaseFormat : std::uint32_t {
    kFmtHudson = 1,
    kFmtVire = 2,
    kFmtJam = 4,
    kFmtSquish = 8,
    kFmtOpus = 16,
    kFmtFts1 = 32,
    kFmtEzycom = 64,
    kFmtPcb = 128,
    kFmtWCat = 256,
    kFmtXbbs = 512,
    kFmtSeparator = 0x8000,
};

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
};

class Area {
public:
    // The driver must not be null.
    explicit Area(std::unique_ptr<vmo_area> driver) : driver_(std::move(driver)) {}
    virtual ~Area() = default;
    Area(const Area&) = delete;
    Area& operator=(const Area&) = delete;

    vmo_area& driver() const { return *driver_; }
    vmo_area_cfg& cfg() const { return driver_->cfg; }
    VStrSet3& strings() const { return driver_->strings; }
    std::string_view echo_id() const { return driver_->echo_id(); }
    std::string_view description() const { return driver_->description(); }
    std::string_view path() const { return driver_->path(); }
    std::uint32_t format() const { return driver_->cfg.msgbase; }
    bool is_separator() const { return driver_->cfg.msgbase == kFmtSeparator; }
    // Replaces the three texts.
    void set_texts(std::string_view echo_id, std::string_view desc, std::string_view path);

    // Recomputes the unread count and the membership of mark set 0 (areas
    // with unread mail); nothing happens before the area was scanned.
    void UpdateUnread();

    bool in_mark_set(unsigned set) const { return set < 16 && (mark_bits >> set) & 1u; }
    void set_mark_set(unsigned set, bool on);

    std::uint16_t mark_bits = 0;
    VTag msgno_list;
    std::uint32_t msg_count = 0;  // saved count of the message numbers
    VTag marks;
    VTag pm_list;
    VTag export_list;
    std::uint32_t bookmark = 0;
    std::int32_t last_unread = 0;
    std::uint8_t state = 0;

private:
    std::unique_ptr<vmo_area> driver_;
};
