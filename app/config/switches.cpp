// Switch keywords: a table sorted by keyword hash, searched by binary search.
#include "app/config/switches.h"

#include <algorithm>

#include "lib/crc.h"
#include "lib/util.h"

namespace {

// Turns the hash of a configuration keyword into a slot of the switch array. The name list is
// hashed and sorted into kTable at compile time, so nothing has to be set up at run time.
// SetSwitchKeyword searches that table and stores the parsed value at the index found, while
// SwitchKeywordTable hands out the same sorted rows for reading. The search relies on two facts
// settled at compile time: ascending order and no repeated hash.
struct Named {
    const char* name;
    std::size_t index;
};

// The order here is free, since kTable is sorted by hash. A new keyword needs a row here, an index
// in Sw and a new count in the assertion below. The index must stay under kSwitchCount, for
// SetSwitchKeyword stores without a range check.
constexpr Named kSwitchNames[] = {
    {"INTERNETVIAGATE", Sw::InternetViaGate},
    {"CHRSKLUDGE", Sw::ChrsKludge},
    {"LOCALISMINE", Sw::LocalIsMine},
    {"AREALISTGROUPS", Sw::AreaListGroups},
    {"DELETEASKORIGINAL", Sw::DeleteAskOriginal},
    {"ADDRESSEELOCAL", Sw::AddresseeLocal},
    {"STATUSLINEUPDATE", Sw::StatusLineUpdate},
    {"TIMESREAD", Sw::TimesRead},
    {"AKAPICKLOCAL", Sw::AkaPickLocal},
    {"STYLECODES", Sw::StyleCodes},
    {"MSGNULTOLF", Sw::MsgNulToLf},
    {"READFIRSTUNREAD", Sw::ReadFirstUnread},
    {"ADDRESSEEBOOK", Sw::AddresseeBook},
    {"AREALISTSTATE", Sw::AreaListState},
    {"FILELISTSCROLLBAR", Sw::FileListScrollBar},
    {"PRINTERFORMFEED", Sw::PrinterFormFeed},
    {"AREALISTBOARDNO", Sw::AreaListBoardNo},
    {"READERSCROLLBAR", Sw::ReaderScrollBar},
    {"REPLYINTERNETADDR", Sw::ReplyInternetAddr},
    {"AREALISTSCROLLBAR", Sw::AreaListScrollBar},
    {"MSGIDLINE", Sw::MsgIdLine},
    {"ADDRESSEENET", Sw::AddresseeNet},
    {"SQUISHCRASHHOLD", Sw::SquishCrashHold},
    {"MSGHIGHWATER", Sw::MsgHighWater},
    {"MSGLISTSCROLLBAR", Sw::MsgListScrollBar},
    {"SOUNDBEEPS", Sw::SoundBeeps},
    {"WINDOWSHADOWS", Sw::WindowShadows},
    {"SHOWSOFTCR", Sw::ShowSoftCr},
    {"TEARLINEEMPTY", Sw::TearlineEmpty},
    {"ASKDROPDEFAULT", Sw::AskDropDefault},
    {"SOUNDLOCALMSG", Sw::SoundLocalMsg},
    {"STATUSCLOCK", Sw::StatusClock},
    {"TWITTOADDRESSEE", Sw::TwitToAddressee},
    {"DEFAULTKEYS", Sw::DefaultKeys},
    {"LISTWRAP", Sw::ListWrap},
    {"QUOTEBLOCKBLANK", Sw::QuoteBlockBlank},
    {"ADDRESSEEECHO", Sw::AddresseeEcho},
    {"KEYBKEYPAD", Sw::KeybKeypad},
    {"SOUNDEDITCOMMENT", Sw::SoundEditComment},
    {"QUOTEBLANKLINES", Sw::QuoteBlankLines},
    {"KEYBFLUSH", Sw::KeybFlush},
    {"SHELLPROMPT", Sw::ShellPrompt},
    {"CATCHUPREAD", Sw::CatchupRead},
    {"FLAGSLINE", Sw::FlagsLine},
    {"JAMREMOVEDELETED", Sw::JamRemoveDeleted},
    {"SHOWREALMSGNO", Sw::ShowRealMsgNo},
    {"WAZOOREQUEST", Sw::WazooRequest},
    {"MSGLISTSHOWSUBJ", Sw::MsgListShowSubj},
    {"AKAPICKECHO", Sw::AkaPickEcho},
    {"AREALISTSTARTMARKED", Sw::AreaListStartMarked},
    {"EDITQUITSAVE", Sw::EditQuitSave},
    {"NODELISTAGEWARN", Sw::NodelistAgeWarn},
    {"AKAPICKNET", Sw::AkaPickNet},
};
constexpr std::size_t kSwitchKeywords = std::size(kSwitchNames);
static_assert(kSwitchKeywords == 53);

constexpr std::array<SwitchKeyword, kSwitchKeywords> kTable = [] {
    std::array<SwitchKeyword, kSwitchKeywords> t{};
    // The cast to one byte loses nothing, as the largest index is 57.
    for (std::size_t i = 0; i < kSwitchKeywords; ++i)
        t[i] = {keyword_hash(kSwitchNames[i].name),
                static_cast<std::uint8_t>(kSwitchNames[i].index), kSwitchNames[i].name};
    std::sort(t.begin(), t.end(),
              [](const SwitchKeyword& a, const SwitchKeyword& b) { return a.hash < b.hash; });
    return t;
}();

// Two switch keywords with one hash could never both be found.
constexpr bool unique_hashes() {
    // Comparing neighbours is enough, because equal hashes stand side by side after the sort.
    for (std::size_t i = 1; i < kTable.size(); ++i)
        if (kTable[i - 1].hash == kTable[i].hash) return false;
    return true;
}
static_assert(unique_hashes());

}  // namespace

std::span<const SwitchKeyword> SwitchKeywordTable() {
    return kTable;
}

bool SetSwitchKeyword(SwitchArray& switches, std::uint16_t hash, std::string_view value) {
    // Both false returns come before the store, so an unknown hash leaves the switches as they
    // were.
    if (hash < kTable.front().hash || hash > kTable.back().hash) return false;
    const auto it =
        std::lower_bound(kTable.begin(), kTable.end(), hash,
                         [](const SwitchKeyword& k, std::uint16_t h) { return k.hash < h; });
    // lower_bound gives the first hash not below the one asked for, so a hash between two keywords
    // lands on the higher one and is rejected here.
    if (it == kTable.end() || it->hash != hash) return false;
    switches[it->index] = parse_switch_value(value);
    return true;
}
