// The switch keywords: yes/no settings kept in one array of the configuration
// record, each keyword storing its value at its own index.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

inline constexpr std::size_t kSwitchCount = 58;
using SwitchArray = std::array<std::int32_t, kSwitchCount>;

// Index of each switch in the array. Indices 2, 8, 18, 52 and 56 are unused.
namespace Sw {
enum Index : std::size_t {
    InternetViaGate = 0,
    ChrsKludge = 1,
    LocalIsMine = 3,
    AreaListGroups = 4,
    DeleteAskOriginal = 5,
    AddresseeLocal = 6,
    StatusLineUpdate = 7,
    TimesRead = 9,
    AkaPickLocal = 10,
    StyleCodes = 11,
    MsgNulToLf = 12,
    ReadFirstUnread = 13,
    AddresseeBook = 14,
    AreaListState = 15,
    FileListScrollBar = 16,
    PrinterFormFeed = 17,
    AreaListBoardNo = 19,
    ReaderScrollBar = 20,
    ReplyInternetAddr = 21,
    AreaListScrollBar = 22,
    MsgIdLine = 23,
    AddresseeNet = 24,
    SquishCrashHold = 25,
    MsgHighWater = 26,
    MsgListScrollBar = 27,
    SoundBeeps = 28,
    WindowShadows = 29,
    ShowSoftCr = 30,
    TearlineEmpty = 31,
    AskDropDefault = 32,
    SoundLocalMsg = 33,
    StatusClock = 34,
    TwitToAddressee = 35,
    DefaultKeys = 36,
    ListWrap = 37,
    QuoteBlockBlank = 38,
    AddresseeEcho = 39,
    KeybKeypad = 40,
    SoundEditComment = 41,
    QuoteBlankLines = 42,
    KeybFlush = 43,
    ShellPrompt = 44,
    CatchupRead = 45,
    FlagsLine = 46,
    JamRemoveDeleted = 47,
    ShowRealMsgNo = 48,
    WazooRequest = 49,
    MsgListShowSubj = 50,
    AkaPickEcho = 51,
    AreaListStartMarked = 53,
    EditQuitSave = 54,
    NodelistAgeWarn = 55,
    AkaPickNet = 57,
};
}  // namespace Sw

// The built-in switch values.
inline constexpr SwitchArray kDefaultSwitches = [] {
    SwitchArray a{};
    for (std::size_t i : {Sw::ChrsKludge,        Sw::LocalIsMine,         Sw::AreaListGroups,
                          Sw::DeleteAskOriginal, Sw::StatusLineUpdate,    Sw::ReadFirstUnread,
                          Sw::AreaListState,     Sw::FileListScrollBar,   Sw::PrinterFormFeed,
                          Sw::ReaderScrollBar,   Sw::ReplyInternetAddr,   Sw::AreaListScrollBar,
                          Sw::MsgIdLine,         Sw::AddresseeNet,        Sw::MsgListScrollBar,
                          Sw::SoundBeeps,        Sw::WindowShadows,       Sw::StatusClock,
                          Sw::DefaultKeys,       Sw::KeybKeypad,          Sw::SoundEditComment,
                          Sw::ShellPrompt,       Sw::CatchupRead,         Sw::FlagsLine,
                          Sw::MsgListShowSubj,   Sw::AreaListStartMarked, Sw::EditQuitSave,
                          Sw::NodelistAgeWarn,   Sw::AkaPickNet})
        a[i] = 1;
    return a;
}();

struct SwitchKeyword {
    std::uint16_t hash;  // keyword hash of the name
    std::uint8_t index;  // index in the switch array
    const char* name;
};

// The switch keywords in ascending order of their hash.
std::span<const SwitchKeyword> SwitchKeywordTable();

// When the hash is a switch keyword, stores parse_switch_value(value) at its
// index and returns true.
bool SetSwitchKeyword(SwitchArray& switches, std::uint16_t hash, std::string_view value);
