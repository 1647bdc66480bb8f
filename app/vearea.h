// One entry of the area list: its settings block, its three texts (echo id,
// description, path), the message-number lists the reader navigates by, its
// mark-set memberships and its state. The message-base driver joins later;
// until then the area keeps the driver's settings block and texts itself.
#pragma once

#include <cstdint>
#include <string_view>

#include "vall/vftnaddr.h"
#include "vall/vftnattr.h"
#include "vall/vstrblks.h"
#include "vall/vutltag.h"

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

// Scan flags (AreaCfg::flags).
enum AreaScanFlag : std::uint8_t {
    kScanStart = 1,
    kScanExclude = 2,
    kScanInclude = 4,
    kScanPersonal = 8,
    kScanPersonalExclude = 16,
    kScanPersonalInclude = 32,
};

// The settings block of an area (41 bytes when stored).
struct AreaCfg {
    static constexpr std::size_t kStoredSize = 41;
    std::uint32_t areano = 0;
    std::uint32_t groupid = 0;
    std::uint32_t originno = 0;
    std::uint32_t board = 0;
    std::uint32_t type = 0;
    std::uint32_t msgbase = 0;
    ftn_addr aka;
    ftn_attr attr;
    std::uint8_t flags = 0;

    template <class Io>
    void io(Io& io) {
        io(areano);
        io(groupid);
        io(originno);
        io(board);
        io(type);
        io(msgbase);
        io(aka.zone);
        io(aka.net);
        io(aka.node);
        io(aka.point);
        io(attr.word[0]);
        io(attr.word[1]);
        io(flags);
    }
};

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
    Area() = default;
    virtual ~Area() = default;
    Area(const Area&) = delete;
    Area& operator=(const Area&) = delete;

    std::string_view echo_id() const { return strings.first(); }
    std::string_view description() const { return strings.second(); }
    std::string_view path() const { return strings.third(); }
    std::uint32_t format() const { return cfg.msgbase; }
    bool is_separator() const { return cfg.msgbase == kFmtSeparator; }

    // Recomputes the unread count and the membership of mark set 0 (areas
    // with unread mail); nothing happens before the area was scanned.
    void UpdateUnread();

    bool in_mark_set(unsigned set) const { return set < 16 && (mark_bits >> set) & 1u; }
    void set_mark_set(unsigned set, bool on);

    // Driver settings and texts (echo id, description, path).
    AreaCfg cfg;
    VStrSet3 strings;
    // Driver state the area list saves between runs.
    std::uint32_t lastread_index = 0;
    std::uint32_t msg_count = 0;  // saved count of the message numbers

    std::uint16_t mark_bits = 0;
    VTag msgno_list;
    VTag marks;
    VTag pm_list;
    VTag export_list;
    std::uint32_t bookmark = 0;
    std::int32_t last_unread = 0;
    std::uint8_t state = 0;
};
