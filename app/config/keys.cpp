// Key bindings and key macros: the key-file words, the default bindings and
// the key-file reader.
#include "app/config/keys.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "app/config/compiled_cache.h"
#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "app/config/key_tables.h"
#include "app/config/switches.h"
#include "app/ui/startup_state.h"
#include "lib/crc.h"
#include "lib/file.h"
#include "winkit/keyboard.h"

namespace {

// Turns key and command words into numbers, keeps the list that binds keys to commands, and finds
// the command or macro for a key. The names below become a table sorted by hash, which
// LookupKeyCommand searches for the key-file parser. ReadKeyBindings fills cfg->keys from the
// defaults and the file, then sorts the list and splits it into runs, one per key set.
// KeySetCommand searches such a run and turns to the built-in defaults when it is empty. Runs are
// positions in the list, so a changed list must be sorted and split again before the next lookup.
constexpr KeyCommandName kNames[] = {
    {"ESC", 0x011B, 0},
    {"ENTER", 0x1C0D, 0},
    {"SPACE", 0x3920, 0},
    {"F1", 0x3B00, 0},
    {"F2", 0x3C00, 0},
    {"F3", 0x3D00, 0},
    {"F4", 0x3E00, 0},
    {"F5", 0x3F00, 0},
    {"F6", 0x4000, 0},
    {"F7", 0x4100, 0},
    {"F8", 0x4200, 0},
    {"F9", 0x4300, 0},
    {"F10", 0x4400, 0},
    {"HOME", 0x4700, 0},
    {"UP", 0x4800, 0},
    {"PGUP", 0x4900, 0},
    {"LEFT", 0x4B00, 0},
    {"RIGHT", 0x4D00, 0},
    {"END", 0x4F00, 0},
    {"DOWN", 0x5000, 0},
    {"PGDN", 0x5100, 0},
    {"INS", 0x5200, 0},
    {"DEL", 0x5300, 0},
    {"MACRO", 0xFE00, 0},
    {"STARTUP", 0xFD00, 0},
    {"@A", 0x1E00, 0},
    {"@B", 0x3000, 0},
    {"@C", 0x2E00, 0},
    {"@D", 0x2000, 0},
    {"@E", 0x1200, 0},
    {"@F", 0x2100, 0},
    {"@G", 0x2200, 0},
    {"@H", 0x2300, 0},
    {"@I", 0x1700, 0},
    {"@J", 0x2400, 0},
    {"@K", 0x2500, 0},
    {"@L", 0x2600, 0},
    {"@M", 0x3200, 0},
    {"@N", 0x3100, 0},
    {"@O", 0x1800, 0},
    {"@P", 0x1900, 0},
    {"@Q", 0x1000, 0},
    {"@R", 0x1300, 0},
    {"@S", 0x1F00, 0},
    {"@T", 0x1400, 0},
    {"@U", 0x1600, 0},
    {"@V", 0x2F00, 0},
    {"@W", 0x1100, 0},
    {"@X", 0x2D00, 0},
    {"@Y", 0x1500, 0},
    {"@Z", 0x2C00, 0},
    {"@1", 0x7800, 0},
    {"@2", 0x7900, 0},
    {"@3", 0x7A00, 0},
    {"@4", 0x7B00, 0},
    {"@5", 0x7C00, 0},
    {"@6", 0x7D00, 0},
    {"@7", 0x7E00, 0},
    {"@8", 0x7F00, 0},
    {"@9", 0x8000, 0},
    {"@0", 0x8100, 0},
    {"^A", 0x1E01, 0},
    {"^B", 0x3002, 0},
    {"^C", 0x2E03, 0},
    {"^D", 0x2004, 0},
    {"^E", 0x1205, 0},
    {"^F", 0x2106, 0},
    {"^G", 0x2207, 0},
    {"^H", 0x2308, 0},
    {"^I", 0x1709, 0},
    {"^J", 0x240A, 0},
    {"^K", 0x250B, 0},
    {"^L", 0x260C, 0},
    {"^M", 0x320D, 0},
    {"^N", 0x310E, 0},
    {"^O", 0x180F, 0},
    {"^P", 0x1910, 0},
    {"^Q", 0x1011, 0},
    {"^R", 0x1312, 0},
    {"^S", 0x1F13, 0},
    {"^T", 0x1414, 0},
    {"^U", 0x1615, 0},
    {"^V", 0x2F16, 0},
    {"^W", 0x1117, 0},
    {"^X", 0x2D18, 0},
    {"^Y", 0x1519, 0},
    {"^Z", 0x2C1A, 0},
    {"^-", 0x0C1F, 0},
    {"PAD5", 0x0035, 0},
    {"@BKSP", 0x0E00, 0},
    {"BKSP", 0x0E08, 0},
    {"^BKSP", 0x0E7F, 0},
    {"STAB", 0x0F00, 0},
    {"TAB", 0x0F09, 0},
    {"@ENTER", 0x1C00, 0},
    {"^ENTER", 0x1C0A, 0},
    {"SF1", 0x5400, 0},
    {"^F1", 0x5E00, 0},
    {"@F1", 0x6800, 0},
    {"SF2", 0x5500, 0},
    {"^F2", 0x5F00, 0},
    {"@F2", 0x6900, 0},
    {"SF3", 0x5600, 0},
    {"^F3", 0x6000, 0},
    {"@F3", 0x6A00, 0},
    {"SF4", 0x5700, 0},
    {"^F4", 0x6100, 0},
    {"@F4", 0x6B00, 0},
    {"SF5", 0x5800, 0},
    {"^F5", 0x6200, 0},
    {"@F5", 0x6C00, 0},
    {"SF6", 0x5900, 0},
    {"^F6", 0x6300, 0},
    {"@F6", 0x6D00, 0},
    {"SF7", 0x5A00, 0},
    {"^F7", 0x6400, 0},
    {"@F7", 0x6E00, 0},
    {"SF8", 0x5B00, 0},
    {"^F8", 0x6500, 0},
    {"@F8", 0x6F00, 0},
    {"SF9", 0x5C00, 0},
    {"^F9", 0x6600, 0},
    {"@F9", 0x7000, 0},
    {"SF10", 0x5D00, 0},
    {"^F10", 0x6700, 0},
    {"@F10", 0x7100, 0},
    {"^LEFT", 0x7300, 0},
    {"^RIGHT", 0x7400, 0},
    {"^END", 0x7500, 0},
    {"^PGDN", 0x7600, 0},
    {"^HOME", 0x7700, 0},
    {"^PGUP", 0x8400, 0},
    {"^UP", 0x8D00, 0},
    {"^DOWN", 0x9100, 0},
    {"^INS", 0x9200, 0},
    {"^DEL", 0x9300, 0},
    {"F11", 0x8500, 0},
    {"F12", 0x8600, 0},
    {"SF11", 0x8700, 0},
    {"SF12", 0x8800, 0},
    {"^F11", 0x8900, 0},
    {"^F12", 0x8A00, 0},
    {"@F11", 0x8B00, 0},
    {"@F12", 0x8C00, 0},
    {"@HOME", 0x9700, 0},
    {"@UP", 0x9800, 0},
    {"@PGUP", 0x9900, 0},
    {"@LEFT", 0x9B00, 0},
    {"@PAD5", 0x9C00, 0},
    {"@RIGHT", 0x9D00, 0},
    {"@END", 0x9F00, 0},
    {"@DOWN", 0xA000, 0},
    {"@PGDN", 0xA100, 0},
    {"@INS", 0xA200, 0},
    {"@DEL", 0xA300, 0},
    {"@TAB", 0xA500, 0},
    {"AreaMacro", 0xFE01, 1},
    {"AreaLeave", 0xFEA0, 1},
    {"AreaExitAsk", 0xFEA1, 1},
    {"AreaBoardNumbers", 0xFEA2, 1},
    {"AreaMarkAllRead", 0xFEA3, 1},
    {"AreaShell", 0xFEA4, 1},
    {"AreaClearMsgMarks", 0xFEA5, 1},
    {"AreaFirst", 0xFEA6, 1},
    {"AreaLast", 0xFEA7, 1},
    {"AreaNext", 0xFEA8, 1},
    {"AreaPrevious", 0xFEA9, 1},
    {"AreaSetHighwater", 0xFEAA, 1},
    {"AreaSpareAB", 0xFEAB, 1},
    {"AreaJumpNextMarked", 0xFEAC, 1},
    {"AreaFindNextMatch", 0xFEAD, 1},
    {"AreaSpareAF", 0xFEAF, 1},
    {"AreaQuitAtOnce", 0xFEB0, 1},
    {"AreaScan", 0xFEB1, 1},
    {"AreaScanPersonalMail", 0xFEB2, 1},
    {"AreaChoose", 0xFEB3, 1},
    {"AreaPickMarkSet", 0xFEB4, 1},
    {"AreaStopSound", 0xFEB5, 1},
    {"AreaToggleMark", 0xFEB6, 1},
    {"AreaTouchNetmail", 0xFEB7, 1},
    {"AreaWriteLastread", 0xFEB8, 1},
    {"AreaResetHighwater", 0xFEB9, 1},
    {"AreaIgnore", 0xFFA0, 1},
    {"EditMacro", 0xFE02, 2},
    {"EditAbort", 0xFEC0, 2},
    {"EditBlockAnchor", 0xFEC1, 2},
    {"EditAskExit", 0xFEC2, 2},
    {"EditClearDeleteBuf", 0xFEC3, 2},
    {"EditClearPasteBuf", 0xFEC4, 2},
    {"EditBlockCopy", 0xFEC5, 2},
    {"EditCopyAboveChar", 0xFEC7, 2},
    {"EditBlockCut", 0xFEC8, 2},
    {"EditDelChar", 0xFEC9, 2},
    {"EditDeleteEOL", 0xFECA, 2},
    {"EditDelLeft", 0xFECB, 2},
    {"EditDelLine", 0xFECC, 2},
    {"EditDelLtWord", 0xFECD, 2},
    {"EditDelRtWord", 0xFECE, 2},
    {"EditDosShell", 0xFECF, 2},
    {"EditDupLine", 0xFED0, 2},
    {"EditExitMsg", 0xFED1, 2},
    {"EditExportText", 0xFED2, 2},
    {"EditGoBegLine", 0xFED3, 2},
    {"EditGoBotLine", 0xFED4, 2},
    {"EditGoBotMsg", 0xFED5, 2},
    {"EditGoDown", 0xFED6, 2},
    {"EditGoEOL", 0xFED7, 2},
    {"EditGoLeft", 0xFED8, 2},
    {"EditGoPgDn", 0xFED9, 2},
    {"EditGoPgUp", 0xFEDA, 2},
    {"EditGoRight", 0xFEDB, 2},
    {"EditGoTopLine", 0xFEDC, 2},
    {"EditGoTopMsg", 0xFEDD, 2},
    {"EditGoUp", 0xFEDE, 2},
    {"EditGoWordLeft", 0xFEDF, 2},
    {"EditGoWordRight", 0xFEE0, 2},
    {"EditHeader", 0xFEE1, 2},
    {"EditImportQuotebuf", 0xFEE2, 2},
    {"EditImportText", 0xFEE3, 2},
    {"EditSpareE4", 0xFEE4, 2},
    {"EditLoadFile", 0xFEE5, 2},
    {"EditLookupCursor", 0xFEE6, 2},
    {"EditLookupDest", 0xFEE7, 2},
    {"EditLookupOrig", 0xFEE8, 2},
    {"EditSpareE9", 0xFEE9, 2},
    {"EditMenu", 0xFEEA, 2},
    {"EditNewline", 0xFEEB, 2},
    {"EditBlockPaste", 0xFEEC, 2},
    {"EditQuitNow", 0xFEED, 2},
    {"EditReflow", 0xFEEE, 2},
    {"EditSaveFile", 0xFEEF, 2},
    {"EditSaveMsg", 0xFEF0, 2},
    {"EditStopSound", 0xFEF1, 2},
    {"EditSpellCheck", 0xFEF2, 2},
    {"EditTab", 0xFEF3, 2},
    {"EditTabReverse", 0xFEF4, 2},
    {"EditToggleCase", 0xFEF5, 2},
    {"EditToggleInsert", 0xFEF6, 2},
    {"EditToLower", 0xFEF7, 2},
    {"EditToUpper", 0xFEF8, 2},
    {"EditUnDelete", 0xFEF9, 2},
    {"ZapQuoteBelow", 0xFEFA, 2},
    {"EditIgnore", 0xFFA1, 2},
    {"ListMacro", 0xFE04, 8},
    {"ListLeave", 0xFF10, 8},
    {"ListExitAsk", 0xFF11, 8},
    {"ListShell", 0xFF12, 8},
    {"ListGotoBookmark", 0xFF13, 8},
    {"ListFirst", 0xFF14, 8},
    {"ListLast", 0xFF15, 8},
    {"ListNext", 0xFF16, 8},
    {"ListPrevious", 0xFF17, 8},
    {"ListSpare18", 0xFF18, 8},
    {"ListMarkMenu", 0xFF19, 8},
    {"ListQuitAtOnce", 0xFF1B, 8},
    {"ListChoose", 0xFF1C, 8},
    {"ListToggleBookmark", 0xFF1D, 8},
    {"ListDateColumn", 0xFF1E, 8},
    {"ListMarkToggle", 0xFF1F, 8},
    {"ListToggleAddressee", 0xFF20, 8},
    {"ListIgnore", 0xFFA3, 8},
    {"NodeMacro", 0xFE05, 16},
    {"NodeLeave", 0xFF30, 16},
    {"NodeExitAsk", 0xFF31, 16},
    {"NodeShell", 0xFF32, 16},
    {"NodeFirst", 0xFF33, 16},
    {"NodeLast", 0xFF34, 16},
    {"NodeNext", 0xFF35, 16},
    {"NodePrevious", 0xFF36, 16},
    {"NodeSpare37", 0xFF37, 16},
    {"NodeSpare38", 0xFF38, 16},
    {"NodeQuitAtOnce", 0xFF39, 16},
    {"NodeChoose", 0xFF3A, 16},
    {"NodeIgnore", 0xFFA4, 16},
    {"ReadMacro", 0xFE06, 32},
    {"ReadUtility01", 0xFE81, 32},
    {"ReadUtility02", 0xFE82, 32},
    {"ReadUtility03", 0xFE83, 32},
    {"ReadUtility04", 0xFE84, 32},
    {"ReadUtility05", 0xFE85, 32},
    {"ReadUtility06", 0xFE86, 32},
    {"ReadUtility07", 0xFE87, 32},
    {"ReadUtility08", 0xFE88, 32},
    {"ReadUtility09", 0xFE89, 32},
    {"ReadUtility10", 0xFE8A, 32},
    {"ReadUtility11", 0xFE8B, 32},
    {"ReadUtility12", 0xFE8C, 32},
    {"ReadUtility13", 0xFE8D, 32},
    {"ReadUtility14", 0xFE8E, 32},
    {"ReadUtility15", 0xFE8F, 32},
    {"ReadUtility16", 0xFE90, 32},
    {"ReadUtility17", 0xFE91, 32},
    {"ReadUtility18", 0xFE92, 32},
    {"ReadUtility19", 0xFE93, 32},
    {"ReadUtility20", 0xFE94, 32},
    {"ReadUtility21", 0xFE95, 32},
    {"ReadUtility22", 0xFE96, 32},
    {"ReadUtility23", 0xFE97, 32},
    {"ReadUtility24", 0xFE98, 32},
    {"ReadAddToAddressbook", 0xFF40, 32},
    {"ReadExitAsk", 0xFF41, 32},
    {"ReadPickAka", 0xFF42, 32},
    {"ReadEditAttributes", 0xFF43, 32},
    {"ReadSpare44", 0xFF44, 32},
    {"ReadSpare45", 0xFF45, 32},
    {"ReadReedit", 0xFF46, 32},
    {"ReadPickOrigin", 0xFF47, 32},
    {"ReadPickTagline", 0xFF48, 32},
    {"ReadPickTemplate", 0xFF49, 32},
    {"ReadPickUsername", 0xFF4A, 32},
    {"ReadPickImportCharset", 0xFF4B, 32},
    {"ReadCommentReply", 0xFF4C, 32},
    {"ReadCopyOrMove", 0xFF4D, 32},
    {"ReadMarginNarrower", 0xFF4E, 32},
    {"ReadDelete", 0xFF4F, 32},
    {"ReadShell", 0xFF50, 32},
    {"ReadNoOp", 0xFF51, 32},
    {"ReadRenumber", 0xFF52, 32},
    {"ReadRequestFiles", 0xFF53, 32},
    {"ReadSearchAll", 0xFF54, 32},
    {"ReadSearchHeader", 0xFF55, 32},
    {"ReadJumpBookmark", 0xFF56, 32},
    {"ReadFirstMessage", 0xFF57, 32},
    {"ReadLastMessage", 0xFF58, 32},
    {"ReadJumpNumber", 0xFF59, 32},
    {"ReadNextArea", 0xFF5A, 32},
    {"ReadNextMessage", 0xFF5B, 32},
    {"ReadNextUnread", 0xFF5C, 32},
    {"ReadPreviousArea", 0xFF5D, 32},
    {"ReadPreviousMessage", 0xFF5E, 32},
    {"ReadPreviousUnread", 0xFF5F, 32},
    {"ReadListReplies", 0xFF60, 32},
    {"ReadFirstReply", 0xFF61, 32},
    {"ReadNextSiblingReply", 0xFF62, 32},
    {"ReadRepliedMessage", 0xFF63, 32},
    {"ReadMarginWider", 0xFF64, 32},
    {"ReadLookupAddressee", 0xFF65, 32},
    {"ReadLookupSender", 0xFF66, 32},
    {"ReadMenuBar", 0xFF67, 32},
    {"ReadUserList", 0xFF68, 32},
    {"ReadMarkMsgs", 0xFF69, 32},
    {"ReadSpare6A", 0xFF6A, 32},
    {"ReadMsgList", 0xFF6B, 32},
    {"ReadPathReport", 0xFF6C, 32},
    {"ReadOtherAreaCommentReply", 0xFF6D, 32},
    {"ReadOtherAreaQuoteReply", 0xFF6E, 32},
    {"ReadContinue", 0xFF6F, 32},
    {"ReadBodyBottom", 0xFF70, 32},
    {"ReadBodyTop", 0xFF71, 32},
    {"ReadBodyLineDown", 0xFF72, 32},
    {"ReadBodyLineUp", 0xFF73, 32},
    {"ReadBodyPageDown", 0xFF74, 32},
    {"ReadBodyPageUp", 0xFF75, 32},
    {"ReadPickArea", 0xFF76, 32},
    {"ReadEnterMsg", 0xFF77, 32},
    {"ReadQuitAtOnce", 0xFF78, 32},
    {"ReadWriteQuotebuf", 0xFF79, 32},
    {"ReadQuoteReply", 0xFF7A, 32},
    {"ReadReply", 0xFF7B, 32},
    {"ReadSearchManager", 0xFF7C, 32},
    {"ReadStopSound", 0xFF7D, 32},
    {"ReadSpare7E", 0xFF7E, 32},
    {"ReadThreadList", 0xFF7F, 32},
    {"ReadSetBookmark", 0xFF80, 32},
    {"ReadShowHexdump", 0xFF81, 32},
    {"ReadShowHidden", 0xFF82, 32},
    {"ReadToggleHiddenKludges", 0xFF83, 32},
    {"ReadToggleKludges", 0xFF84, 32},
    {"ReadMarkToggle", 0xFF85, 32},
    {"ReadToggleMarkedRead", 0xFF86, 32},
    {"ReadToggleScrollBar", 0xFF87, 32},
    {"ReadToggleQuotes", 0xFF88, 32},
    {"ReadShowRealNumbers", 0xFF89, 32},
    {"ReadRot13", 0xFF8A, 32},
    {"ReadStyleCodes", 0xFF8B, 32},
    {"ReadTwitAction", 0xFF8C, 32},
    {"ReadTouchNetmailSemaphore", 0xFF8D, 32},
    {"ReadTouchFile", 0xFF8E, 32},
    {"ReadAddressbook", 0xFF8F, 32},
    {"ReadDecodeUU", 0xFF90, 32},
    {"ReadWriteMsgs", 0xFF91, 32},
    {"ReadIgnore", 0xFFA5, 32},
    {"PickMacro", 0xFE03, 64},
    {"PickAbort", 0xFF00, 64},
    {"PickExitAsk", 0xFF01, 64},
    {"PickShell", 0xFF02, 64},
    {"PickFirst", 0xFF03, 64},
    {"PickLast", 0xFF04, 64},
    {"PickNext", 0xFF05, 64},
    {"PickPrevious", 0xFF06, 64},
    {"PickTag", 0xFF07, 64},
    {"PickTagAll", 0xFF08, 64},
    {"PickQuitAtOnce", 0xFF0A, 64},
    {"PickAccept", 0xFF0B, 64},
    {"PickToggleTag", 0xFF0C, 64},
    {"PickSpare0D", 0xFF0D, 64},
    {"PickUntag", 0xFF0E, 64},
    {"PickUntagAll", 0xFF0F, 64},
    {"PickIgnore", 0xFFA2, 64},
};
constexpr std::size_t kNameCount = std::size(kNames);
// The count is pinned, so a name added or dropped stops the build until this number is changed
// with it.
static_assert(kNameCount == 399);

// Built at compile time from kNames: the spelling is reduced to its hash, while value and key set
// are copied. Lookups at run time therefore work on hashes and do not touch the strings.
constexpr std::array<KeyCommandRecord, kNameCount> kTable = [] {
    std::array<KeyCommandRecord, kNameCount> t{};
    for (std::size_t i = 0; i < kNameCount; ++i)
        t[i] = {keyword_hash(kNames[i].name), kNames[i].value, kNames[i].key_set};
    // LookupKeyCommand does a binary search on the hash, so the records have to be in ascending
    // hash order.
    std::sort(t.begin(), t.end(),
              [](const KeyCommandRecord& a, const KeyCommandRecord& b) { return a.hash < b.hash; });
    return t;
}();

// A hash that two words share would make one of them unreachable.
static_assert([] {
    // Comparing neighbours is enough because kTable is sorted: equal hashes would stand side by
    // side. When a new name trips this check, it needs another spelling.
    for (std::size_t i = 1; i < kNameCount; ++i)
        if (kTable[i - 1].hash == kTable[i].hash) return false;
    return true;
}());

// Key, command and key set, with the same key-set numbers as in kNames. One key may stand in
// several sets with different commands: 0x3E00 (F4) is EditDupLine in set 2 and ReadQuoteReply in
// set 32. Keys below 0x0100, such as 0x002B, are a bare character without a scan code. Rows are
// grouped by key set but not sorted by key, so the table itself must be scanned from front to
// back.
constexpr KeyBinding kDefaults[] = {
    {0x1E00, 0xFEA0, 1},   // @A FEA0
    {0x2D00, 0xFEA1, 1},   // @X FEA1
    {0x011B, 0xFEA1, 1},   // ESC FEA1
    {0x7100, 0xFEA1, 1},   // 7100 FEA1
    {0x3000, 0xFEA2, 1},   // @B FEA2
    {0x2E00, 0xFEA3, 1},   // @C FEA3
    {0x1800, 0xFEA4, 1},   // 1800 FEA4
    {0x320D, 0xFEA5, 1},   // 320D FEA5
    {0x2300, 0xFEAA, 1},   // @H FEAA
    {0x2400, 0xFEAC, 1},   // @J FEAC
    {0x7300, 0xFEAC, 1},   // 7300 FEAC
    {0x7400, 0xFEAC, 1},   // 7400 FEAC
    {0x0F09, 0xFEAD, 1},   // 0F09 FEAD
    {0x1C0A, 0xFEAD, 1},   // 1C0A FEAD
    {0x1011, 0xFEB0, 1},   // ^Q FEB0
    {0x1F00, 0xFEB1, 1},   // 1F00 AreaScan
    {0x1900, 0xFEB2, 1},   // @P FEB2
    {0x1C0D, 0xFEB3, 1},   // ENTER FEB3
    {0x4D00, 0xFEB3, 1},   // 4D00 FEB3
    {0x1300, 0xFEB4, 1},   // @R FEB4
    {0x1400, 0xFEB6, 1},   // @T FEB6
    {0x5200, 0xFEB6, 1},   // INS FEB6
    {0x2C1A, 0xFEB7, 1},   // ^Z FEB7
    {0x1100, 0xFEB8, 1},   // @W FEB8
    {0x2C00, 0xFEB9, 1},   // @Z FEB9
    {0x011B, 0xFEC0, 2},   // ESC EditAbort
    {0x1E00, 0xFEC1, 2},   // @A EditBlockAnchor
    {0x2D00, 0xFEC2, 2},   // @X EditAskExit
    {0x6B00, 0xFEC2, 2},   // 6B00 EditAskExit
    {0x6C00, 0xFEC3, 2},   // 6C00 EditClearDeleteBuf
    {0x6D00, 0xFEC4, 2},   // 6D00 EditClearPasteBuf
    {0x2E00, 0xFEC5, 2},   // @C EditBlockCopy
    {0x0C1F, 0xFEC7, 2},   // ^- EditCopyAboveChar
    {0x3200, 0xFEC8, 2},   // @M EditBlockCut
    {0x5300, 0xFEC9, 2},   // DEL EditDelChar
    {0x2500, 0xFECA, 2},   // @K EditDeleteEOL
    {0x1500, 0xFECA, 2},   // 1500 EditDeleteEOL
    {0x0E08, 0xFECB, 2},   // 0E08 EditDelLeft
    {0x2000, 0xFECC, 2},   // @D EditDelLine
    {0x1519, 0xFECC, 2},   // ^Y EditDelLine
    {0x0E7F, 0xFECD, 2},   // 0E7F EditDelLtWord
    {0x6200, 0xFECD, 2},   // 6200 EditDelLtWord
    {0x1414, 0xFECE, 2},   // 1414 EditDelRtWord
    {0x6300, 0xFECE, 2},   // 6300 EditDelRtWord
    {0x1800, 0xFECF, 2},   // 1800 EditDosShell
    {0x3E00, 0xFED0, 2},   // F4 EditDupLine
    {0x1100, 0xFED2, 2},   // @W EditExportText
    {0x4700, 0xFED3, 2},   // HOME EditGoBegLine
    {0x7600, 0xFED4, 2},   // 7600 EditGoBotLine
    {0x7500, 0xFED5, 2},   // 7500 EditGoBotMsg
    {0x5000, 0xFED6, 2},   // DOWN EditGoDown
    {0xA000, 0xFED6, 2},   // A000 EditGoDown
    {0x9100, 0xFED6, 2},   // 9100 EditGoDown
    {0x4F00, 0xFED7, 2},   // END EditGoEOL
    {0x4B00, 0xFED8, 2},   // LEFT EditGoLeft
    {0x9B00, 0xFED8, 2},   // 9B00 EditGoLeft
    {0x5100, 0xFED9, 2},   // PGDN EditGoPgDn
    {0x4900, 0xFEDA, 2},   // PGUP EditGoPgUp
    {0x4D00, 0xFEDB, 2},   // 4D00 EditGoRight
    {0x9D00, 0xFEDB, 2},   // 9D00 EditGoRight
    {0x8400, 0xFEDC, 2},   // 8400 EditGoTopLine
    {0x7700, 0xFEDD, 2},   // 7700 EditGoTopMsg
    {0x4800, 0xFEDE, 2},   // UP EditGoUp
    {0x9800, 0xFEDE, 2},   // 9800 EditGoUp
    {0x8D00, 0xFEDE, 2},   // 8D00 EditGoUp
    {0x7300, 0xFEDF, 2},   // 7300 EditGoWordLeft
    {0x7400, 0xFEE0, 2},   // 7400 EditGoWordRight
    {0x2300, 0xFEE1, 2},   // @H EditHeader
    {0x1000, 0xFEE2, 2},   // @Q EditImportQuotebuf
    {0x1700, 0xFEE3, 2},   // @I EditImportText
    {0x1300, 0xFEE3, 2},   // @R EditImportText
    {0x3D00, 0xFEE3, 2},   // F3 EditImportText
    {0x4200, 0xFEE5, 2},   // F8 EditLoadFile
    {0x2600, 0xFEE6, 2},   // @L EditLookupCursor
    {0x5D00, 0xFEE7, 2},   // 5D00 EditLookupDest
    {0x4400, 0xFEE8, 2},   // F10 EditLookupOrig
    {0x1C0D, 0xFEEB, 2},   // ENTER EditNewline
    {0x1900, 0xFEEC, 2},   // @P EditBlockPaste
    {0x1011, 0xFEED, 2},   // ^Q EditQuitNow
    {0x3000, 0xFEEE, 2},   // @B EditReflow
    {0x4100, 0xFEEF, 2},   // F7 EditSaveFile
    {0x1F00, 0xFEF0, 2},   // 1F00 EditSaveMsg
    {0x2C1A, 0xFEF0, 2},   // ^Z EditSaveMsg
    {0x3C00, 0xFEF0, 2},   // 3C00 EditSaveMsg
    {0x4300, 0xFEF2, 2},   // F9 EditSpellCheck
    {0x0F09, 0xFEF3, 2},   // 0F09 EditTab
    {0x0F00, 0xFEF4, 2},   // 0F00 EditTabReverse
    {0x7A00, 0xFEF5, 2},   // @3 EditToggleCase
    {0x5200, 0xFEF6, 2},   // INS EditToggleInsert
    {0x7900, 0xFEF7, 2},   // @2 EditToLower
    {0x7800, 0xFEF8, 2},   // @1 EditToUpper
    {0x1615, 0xFEF9, 2},   // ^U EditUnDelete
    {0x2C00, 0xFEFA, 2},   // @Z ZapQuoteBelow
    {0x011B, 0xFF10, 8},   // ESC FF10
    {0x2D00, 0xFF11, 8},   // @X FF11
    {0x6B00, 0xFF11, 8},   // 6B00 FF11
    {0x1800, 0xFF12, 8},   // 1800 FF12
    {0x0F00, 0xFF13, 8},   // 0F00 FF13
    {0x0E08, 0xFF13, 8},   // 0E08 FF13
    {0x1F73, 0xFF19, 8},   // 1F73 FF19
    {0x1F00, 0xFF19, 8},   // 1F00 FF19
    {0x1011, 0xFF1B, 8},   // ^Q FF1B
    {0x1C0D, 0xFF1C, 8},   // ENTER FF1C
    {0x0F09, 0xFF1D, 8},   // 0F09 FF1D
    {0x2004, 0xFF1E, 8},   // ^D FF1E
    {0x3920, 0xFF1F, 8},   // SPACE FF1F
    {0x3002, 0xFF20, 8},   // ^B FF20
    {0x011B, 0xFF30, 16},  // ESC FF30
    {0x2D00, 0xFF31, 16},  // @X FF31
    {0x6B00, 0xFF31, 16},  // 6B00 FF31
    {0x1800, 0xFF32, 16},  // 1800 FF32
    {0x1011, 0xFF39, 16},  // ^Q FF39
    {0x1C0D, 0xFF3A, 16},  // ENTER FF3A
    {0x3002, 0xFF40, 32},  // ^B ReadAddToAddressbook
    {0x2D78, 0xFF41, 32},  // 2D78 ReadExitAsk
    {0x2D00, 0xFF41, 32},  // @X ReadExitAsk
    {0x6B00, 0xFF41, 32},  // 6B00 ReadExitAsk
    {0x1E01, 0xFF42, 32},  // 1E01 ReadPickAka
    {0x1F13, 0xFF43, 32},  // 1F13 ReadEditAttributes
    {0x2E63, 0xFF46, 32},  // 2E63 ReadReedit
    {0x2E00, 0xFF46, 32},  // @C ReadReedit
    {0x3C00, 0xFF46, 32},  // 3C00 ReadReedit
    {0x180F, 0xFF47, 32},  // 180F ReadPickOrigin
    {0x1709, 0xFF48, 32},  // ^I ReadPickTagline
    {0x1414, 0xFF49, 32},  // 1414 ReadPickTemplate
    {0x1615, 0xFF4A, 32},  // ^U ReadPickUsername
    {0x240A, 0xFF4B, 32},  // 240A ReadPickImportCharset
    {0x2267, 0xFF4C, 32},  // 2267 ReadCommentReply
    {0x2200, 0xFF4C, 32},  // 2200 ReadCommentReply
    {0x326D, 0xFF4D, 32},  // 326D ReadCopyOrMove
    {0x3200, 0xFF4D, 32},  // @M ReadCopyOrMove
    {0x5B00, 0xFF4D, 32},  // 5B00 ReadCopyOrMove
    {0x2064, 0xFF4F, 32},  // 2064 ReadDelete
    {0x2000, 0xFF4F, 32},  // @D ReadDelete
    {0x5300, 0xFF4F, 32},  // DEL ReadDelete
    {0x186F, 0xFF50, 32},  // 186F ReadShell
    {0x1800, 0xFF50, 32},  // 1800 ReadShell
    {0x6700, 0xFF50, 32},  // 6700 ReadShell
    {0x1312, 0xFF52, 32},  // ^R ReadRenumber
    {0x5700, 0xFF52, 32},  // 5700 ReadRenumber
    {0x2106, 0xFF53, 32},  // ^F ReadRequestFiles
    {0x2166, 0xFF54, 32},  // 2166 ReadSearchAll
    {0x2100, 0xFF54, 32},  // @F ReadSearchAll
    {0x5900, 0xFF54, 32},  // 5900 ReadSearchAll
    {0x2C7A, 0xFF55, 32},  // 2C7A ReadSearchHeader
    {0x2C00, 0xFF55, 32},  // @Z ReadSearchHeader
    {0x4000, 0xFF55, 32},  // F6 ReadSearchHeader
    {0x0F00, 0xFF56, 32},  // 0F00 ReadJumpBookmark
    {0x0E08, 0xFF56, 32},  // 0E08 ReadJumpBookmark
    {0x003C, 0xFF57, 32},  // 003C ReadFirstMessage
    {0x7700, 0xFF57, 32},  // 7700 ReadFirstMessage
    {0x003E, 0xFF58, 32},  // 003E ReadLastMessage
    {0x7500, 0xFF58, 32},  // 7500 ReadLastMessage
    {0x2207, 0xFF59, 32},  // 2207 ReadJumpNumber
    {0x310E, 0xFF5A, 32},  // ^N ReadNextArea
    {0x4D00, 0xFF5B, 32},  // 4D00 ReadNextMessage
    {0x9D00, 0xFF5C, 32},  // 9D00 ReadNextUnread
    {0x1600, 0xFF5C, 32},  // @U ReadNextUnread
    {0x1910, 0xFF5D, 32},  // ^P ReadPreviousArea
    {0x4B00, 0xFF5E, 32},  // LEFT ReadPreviousMessage
    {0x9B00, 0xFF5F, 32},  // 9B00 ReadPreviousUnread
    {0x002B, 0xFF60, 32},  // 002B ReadListReplies
    {0x7400, 0xFF60, 32},  // 7400 ReadListReplies
    {0x002A, 0xFF62, 32},  // 002A ReadNextSiblingReply
    {0x002D, 0xFF63, 32},  // 002D ReadRepliedMessage
    {0x7300, 0xFF63, 32},  // 7300 ReadRepliedMessage
    {0x5D00, 0xFF65, 32},  // 5D00 ReadLookupAddressee
    {0x4400, 0xFF66, 32},  // F10 ReadLookupSender
    {0x260C, 0xFF68, 32},  // ^L ReadUserList
    {0x250B, 0xFF6C, 32},  // ^K ReadPathReport
    {0x1F73, 0xFF69, 32},  // 1F73 ReadMarkMsgs
    {0x1F00, 0xFF69, 32},  // 1F00 ReadMarkMsgs
    {0x7000, 0xFF69, 32},  // 7000 ReadMarkMsgs
    {0x2600, 0xFF6B, 32},  // @L ReadMsgList
    {0x4300, 0xFF6B, 32},  // F9 ReadMsgList
    {0x266C, 0xFF6B, 32},  // 266C ReadMsgList
    {0x3062, 0xFF6D, 32},  // 3062 ReadOtherAreaCommentReply
    {0x3000, 0xFF6D, 32},  // @B ReadOtherAreaCommentReply
    {0x316E, 0xFF6E, 32},  // 316E ReadOtherAreaQuoteReply
    {0x3100, 0xFF6E, 32},  // @N ReadOtherAreaQuoteReply
    {0x3F00, 0xFF6E, 32},  // F5 ReadOtherAreaQuoteReply
    {0x1C0D, 0xFF6F, 32},  // ENTER ReadContinue
    {0x4F00, 0xFF70, 32},  // END ReadBodyBottom
    {0x4700, 0xFF71, 32},  // HOME ReadBodyTop
    {0x5000, 0xFF72, 32},  // DOWN ReadBodyLineDown
    {0x9100, 0xFF72, 32},  // 9100 ReadBodyLineDown
    {0x4800, 0xFF73, 32},  // UP ReadBodyLineUp
    {0x8D00, 0xFF73, 32},  // 8D00 ReadBodyLineUp
    {0x5100, 0xFF74, 32},  // PGDN ReadBodyPageDown
    {0x4900, 0xFF75, 32},  // PGUP ReadBodyPageUp
    {0x1E61, 0xFF76, 32},  // 1E61 ReadPickArea
    {0x1E00, 0xFF76, 32},  // @A ReadPickArea
    {0x011B, 0xFF76, 32},  // ESC ReadPickArea
    {0x5E00, 0xFF76, 32},  // 5E00 ReadPickArea
    {0x1265, 0xFF77, 32},  // 1265 ReadEnterMsg
    {0x1200, 0xFF77, 32},  // @E ReadEnterMsg
    {0x5200, 0xFF77, 32},  // INS ReadEnterMsg
    {0x1011, 0xFF78, 32},  // ^Q ReadQuitAtOnce
    {0x1117, 0xFF79, 32},  // 1117 ReadWriteQuotebuf
    {0x1071, 0xFF7A, 32},  // 1071 ReadQuoteReply
    {0x1000, 0xFF7A, 32},  // @Q ReadQuoteReply
    {0x3E00, 0xFF7A, 32},  // F4 ReadQuoteReply
    {0x1372, 0xFF7B, 32},  // 1372 ReadReply
    {0x1300, 0xFF7B, 32},  // @R ReadReply
    {0x3D00, 0xFF7B, 32},  // F3 ReadReply
    {0x0423, 0xFF7F, 32},  // 0423 ReadThreadList
    {0x0F09, 0xFF80, 32},  // 0F09 ReadSetBookmark
    {0x1769, 0xFF81, 32},  // 1769 ReadShowHexdump
    {0x1700, 0xFF81, 32},  // @I ReadShowHexdump
    {0x6600, 0xFF81, 32},  // 6600 ReadShowHexdump
    {0x2368, 0xFF82, 32},  // 2368 ReadShowHidden
    {0x2300, 0xFF82, 32},  // @H ReadShowHidden
    {0x6400, 0xFF82, 32},  // 6400 ReadShowHidden
    {0x2F76, 0xFF83, 32},  // 2F76 ReadToggleHiddenKludges
    {0x2F00, 0xFF83, 32},  // @V ReadToggleHiddenKludges
    {0x6200, 0xFF83, 32},  // 6200 ReadToggleHiddenKludges
    {0x256B, 0xFF84, 32},  // 256B ReadToggleKludges
    {0x2500, 0xFF84, 32},  // @K ReadToggleKludges
    {0x6300, 0xFF84, 32},  // 6300 ReadToggleKludges
    {0x3920, 0xFF85, 32},  // SPACE ReadMarkToggle
    {0x246A, 0xFF86, 32},  // 246A ReadToggleMarkedRead
    {0x2400, 0xFF86, 32},  // @J ReadToggleMarkedRead
    {0x1970, 0xFF87, 32},  // 1970 ReadToggleScrollBar
    {0x1900, 0xFF87, 32},  // @P ReadToggleScrollBar
    {0x6500, 0xFF87, 32},  // 6500 ReadToggleScrollBar
    {0x2F16, 0xFF88, 32},  // ^V ReadToggleQuotes
    {0x1579, 0xFF89, 32},  // 1579 ReadShowRealNumbers
    {0x1500, 0xFF89, 32},  // 1500 ReadShowRealNumbers
    {0x6100, 0xFF89, 32},  // 6100 ReadShowRealNumbers
    {0x1675, 0xFF8A, 32},  // 1675 ReadRot13
    {0x6000, 0xFF8A, 32},  // 6000 ReadRot13
    {0x2308, 0xFF8B, 32},  // ^H ReadStyleCodes
    {0x1474, 0xFF8C, 32},  // 1474 ReadTwitAction
    {0x1400, 0xFF8C, 32},  // @T ReadTwitAction
    {0x2C1A, 0xFF8D, 32},  // ^Z ReadTouchNetmailSemaphore
    {0x7100, 0xFF8F, 32},  // 7100 ReadAddressbook
    {0x2D18, 0xFF90, 32},  // ^X ReadDecodeUU
    {0x1177, 0xFF91, 32},  // 1177 ReadWriteMsgs
    {0x1100, 0xFF91, 32},  // @W ReadWriteMsgs
    {0x4100, 0xFF91, 32},  // F7 ReadWriteMsgs
    {0x011B, 0xFF00, 64},  // ESC FF00
    {0x2D00, 0xFF01, 64},  // @X FF01
    {0x6B00, 0xFF01, 64},  // 6B00 FF01
    {0x1800, 0xFF02, 64},  // 1800 FF02
    {0x5200, 0xFF07, 64},  // INS FF07
    {0x002B, 0xFF07, 64},  // 002B FF07
    {0x1C0A, 0xFF08, 64},  // 1C0A FF08
    {0x7700, 0xFF08, 64},  // 7700 FF08
    {0x1011, 0xFF0A, 64},  // ^Q FF0A
    {0x1C0D, 0xFF0B, 64},  // ENTER FF0B
    {0x3920, 0xFF0C, 64},  // SPACE FF0C
    {0x002A, 0xFF0D, 64},  // 002A FF0D
    {0x5300, 0xFF0E, 64},  // DEL FF0E
    {0x002D, 0xFF0E, 64},  // 002D FF0E
    {0x7500, 0xFF0F, 64},  // 7500 FF0F
};
// Pins the number of default bindings, so an accidental loss or addition of a row fails to build.
static_assert(std::size(kDefaults) == 255);

// Longest piece of a key-file line handed to the parser; ReadTextLines splits a longer line into
// pieces of this size, and each piece is then parsed as a line of its own.
constexpr std::size_t kMaxKeyLine = 1023;

// Key sets with a table of their own, in the order of CfgKeys::runs.
constexpr std::uint32_t kRunSets[] = {KeySet::AreaList, KeySet::Editor, KeySet::MsgList,
                                      KeySet::Nodelist, KeySet::Reader, KeySet::FilePicker};

// Maps a key-set value to its position in cfg->keys.runs. The values are not consecutive (1, 2, 8,
// 16 and so on in the tables), so they cannot index the array themselves. A set without a run,
// such as KeySet::Global or KeySet::Disabled, gives -1, which callers must test before indexing.
int RunIndex(std::uint32_t key_set) {
    for (std::size_t i = 0; i < std::size(kRunSets); ++i)
        if (kRunSets[i] == key_set) return static_cast<int>(i);
    return -1;
}

// Without a configuration the answer is false, so callers can ask before cfg exists.
bool DefaultKeysOn() {
    return cfg && cfg->switches[Sw::DefaultKeys] != 0;
}

// Brings a key to the form that bindings and macros are stored and compared in: scan code in the
// high byte, character in the low byte. A value of 0x0100 or more already has its scan code and is
// returned unchanged. For a character such as 0x61 with scan code 0x1E the result is (0x1E << 8) |
// 0x61 = 0x1E61.
std::uint16_t WithScanCode(std::uint16_t key) {
    if (key >= 0x0100) return key;
    return static_cast<std::uint16_t>((key_scan_code(static_cast<unsigned char>(key)) << 8) | key);
}

// Works on a copy, so the caller still has the word as it was typed for an error message.
std::string Upper(std::string_view s) {
    std::string u(s);
    // The cast to unsigned char is required: toupper is undefined for negative values, which a
    // char above 0x7F can have.
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// Lines of a text file as other programs write it: CR LF, LF or lone CR, a
// trailing ^Z ignored; a line longer than max_len is taken in pieces.
bool ReadTextLines(const std::string& path, int share, std::size_t max_len,
                   std::vector<std::string>& lines) {
    // Binary mode leaves CR and ^Z in the data, so the splitting below sees the same bytes on any
    // platform. False is returned only when the open fails; an empty file gives true and no lines.
    std::FILE* f = fsopen(path, "rb", share);
    if (!f) return false;
    std::string data;
    char buf[8192];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    std::fclose(f);
    // Just one ^Z at the very end is dropped, and before splitting, as it would otherwise become a
    // line of its own or stick to the last word. A ^Z elsewhere stays in the text.
    if (!data.empty() && data.back() == 0x1A) data.pop_back();
    std::string line;
    // Stores the line even when it is empty. Blank lines must stay in the list, because
    // ReadKeyBindings counts its entries to get the line number for messages.
    auto flush = [&] {
        lines.push_back(line);
        line.clear();
    };
    for (std::size_t i = 0; i < data.size(); ++i) {
        char c = data[i];
        if (c == '\r' || c == '\n') {
            // CR LF is one line end, so the LF is skipped along with the CR. "a", CR LF, CR LF,
            // "b" gives "a", "" and "b"; without the skip there would be an extra empty line after
            // each CR LF.
            if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
            flush();
            continue;
        }
        line.push_back(c);
        // The piece is stored as soon as it is full, so no entry is longer than max_len. Pieces
        // are separate entries and count as lines of their own.
        if (line.size() == max_len) flush();
    }
    // Keeps a last line that has no line end. When the file ends with a line end, the buffer is
    // empty here and no extra line is added.
    if (!line.empty()) flush();
    return true;
}

// Cuts the next blank-separated word off text.
std::string_view NextWord(std::string_view& text) {
    // Space and the control characters below it, tab included, count as blanks. The casts keep
    // bytes from 0x80 up inside words, since as a signed char they would be negative and compare
    // as blanks.
    std::size_t b = 0;
    while (b < text.size() && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    std::size_t e = b;
    while (e < text.size() && static_cast<unsigned char>(text[e]) > ' ') ++e;
    std::string_view w = text.substr(b, e - b);
    // The text now starts at the blank behind the word, so repeated calls walk through the line.
    // When only blanks are left, the result is an empty word and the text becomes empty. The word
    // is a view into the caller's line and is valid only as long as that line.
    text.remove_prefix(e);
    return w;
}

// Builds the message for a rejected word in the form: file, what is wrong, the word in quotes,
// line number. It only reports; the caller must leave the line itself.
void Report(const char* what, const std::string& file, std::string_view word, unsigned line) {
    char msg[1400];
    // The word is a view without a terminating zero, so its length is passed along with "%.*s".
    // snprintf cuts a message that does not fit into the buffer.
    std::snprintf(msg, sizeof msg, "%s: %s \"%.*s\" in line %u.", file.c_str(), what,
                  static_cast<int>(word.size()), word.data(), line);
    CfgError(msg, true);
}

// The key a key-file word names: a key name, "$" and up to four hex digits,
// or one character (lower-cased); nullopt otherwise.
bool ParseKeyWord(std::string_view word, std::uint16_t& key) {
    // Names are tried first, so a word that is a name in the table is not read as hex digits or as
    // a single character. On a false return key is left as it was.
    KeyCommand kc = LookupKeyCommand(keyword_hash(word));
    if (kc.value != 0) {
        // The table holds commands as well as keys. A command word such as EditMenu is found here
        // but has a key set of its own, so it cannot stand where a key is expected.
        if (kc.key_set != KeySet::Global) return false;
        key = kc.value;
        return true;
    }
    // Two to five characters means "$" with one to four digits, which fits 16 bits. A lone "$" is
    // left to the single-character case below, and "$12345" matches neither and is refused.
    if (word.size() >= 2 && word[0] == '$' && word.size() <= 5) {
        unsigned v = 0;
        for (char c : word.substr(1)) {
            if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
            // Shifts the digits so far up by one hex place and adds the new one. "$3B00" goes 0x3,
            // 0x3B, 0x3B0, 0x3B00, which is the value of F1.
            v = v * 16 +
                static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c))
                                          ? c - '0'
                                          : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
        }
        // A hex value is taken as written and not lower-cased: "$41" gives 0x0041, whereas the
        // word "A" gives 0x0061.
        key = static_cast<std::uint16_t>(v);
        return true;
    }
    if (word.size() == 1) {
        // Lower-casing makes "A" and "a" in the key file the same key. The scan code is still
        // missing here and is added by AddKeyBinding, or by ParseKeyLine for a macro.
        key = static_cast<std::uint16_t>(std::tolower(static_cast<unsigned char>(word[0])));
        return true;
    }
    return false;
}

// The macro keys of the rest of a line; false when a word is not a key name.
bool ParseMacroKeys(std::string_view rest, KeyMacro& macro, std::string_view& bad) {
    // Keys beyond kMacroMaxKeys are dropped without a message, but the rest of the line is still
    // parsed, so an unknown word there still makes the line fail.
    std::size_t count = 0;
    auto push = [&](std::uint16_t k) {
        if (count < kMacroMaxKeys) macro.keys[count++] = k;
    };
    while (true) {
        while (!rest.empty() && static_cast<unsigned char>(rest.front()) <= ' ')
            rest.remove_prefix(1);
        if (rest.empty()) return true;
        if (rest.front() == '"') {
            std::size_t end = rest.find('"', 1);
            // Text between quotes stands for its characters, blanks included. For "Hi" in quotes
            // the closing quote is at 3, so two characters from position 1 are taken. Without a
            // closing quote the text runs to the end of the line.
            std::string_view text =
                rest.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
            // Each character gets its scan code, so it has the same form as a key from the name
            // table. Case is kept here, unlike in ParseKeyWord.
            for (char c : text) push(WithScanCode(static_cast<unsigned char>(c)));
            // Skips past the closing quote, or to the end when there is none. A key name may
            // follow the quote without a blank, because the loop simply starts again at this
            // position.
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            continue;
        }
        std::string_view w = NextWord(rest);
        KeyCommand kc = LookupKeyCommand(keyword_hash(w));
        // Only key names are accepted outside quotes; a command word or unknown text ends the
        // parse. The keys collected so far stay in the macro, so the caller must discard it on
        // false.
        if (kc.value == 0 || kc.key_set != KeySet::Global) {
            bad = w;
            return false;
        }
        push(kc.value);
    }
}

// Adds the macro at the end of the list and switches off what was bound to the same key in the
// same key set. Macros for one key are not merged or replaced; PlayKeyMacro uses the first one it
// finds.
void AddMacro(const KeyMacro& macro) {
    cfg->keys.macros.push_back(macro);
    // The binding is kept but moved to KeySet::Disabled, which has no run, so lookups in the key
    // set no longer find it. This affects only bindings already in the list: a binding line for
    // the same key later in the file adds an active one again.
    for (KeyBinding& b : cfg->keys.bindings)
        if (b.key == macro.key && b.key_set == macro.key_set) b.key_set = KeySet::Disabled;
}

// Handles one key-file line: key word, command word and, for a macro, the keys to play. A line
// with a bad word is reported and adds nothing. Text after the command word of a plain binding is
// ignored, while on a macro line it is read as keys.
void ParseKeyLine(std::string_view line, const std::string& file, unsigned line_no) {
    std::string_view rest = line;
    std::string_view key_word = NextWord(rest);
    // Blank lines and comment lines end here. The semicolon counts only at the start of the first
    // word.
    if (key_word.empty() || key_word.front() == ';') return;
    std::uint16_t key = 0;
    if (!ParseKeyWord(key_word, key)) {
        Report("Invalid key", file, key_word, line_no);
        return;
    }
    std::string_view cmd_word = NextWord(rest);
    std::string cmd_upper = Upper(cmd_word);
    KeyCommand kc = LookupKeyCommand(keyword_hash(cmd_upper));
    // The macro commands are seven consecutive values, one for each key set and one global. They
    // need a test of their own because the global one has the same key set as the key names.
    const bool macro_cmd = kc.value >= kKeyMacroCommand && kc.value <= kKeyMacroCommand + 6;
    // Rejects unknown words and also key names used as commands: "F1 F2" finds a value for F2, but
    // a key is not a command. The global macro command passes because of the exception.
    if (kc.value == 0 || (kc.key_set == KeySet::Global && !macro_cmd)) {
        Report("Invalid key command", file, cmd_word, line_no);
        return;
    }
    if (!macro_cmd) {
        // The key set comes from the command, not from the line. "F4 EditDupLine" therefore binds
        // F4 only in the editor's set and leaves the reader's F4 alone.
        AddKeyBinding(kc.value, key, kc.key_set);
        return;
    }
    KeyMacro macro;
    macro.key_set = kc.key_set;
    // Stored bindings have their scan codes, so the macro key needs one too; otherwise AddMacro
    // would not recognise the binding it has to disable, nor would lookups with a full key match.
    macro.key = WithScanCode(key);
    std::string_view bad;
    // The macro is local and reaches the list only after the whole line has parsed, so a bad word
    // leaves no half-filled macro behind.
    if (!ParseMacroKeys(rest, macro, bad)) {
        Report("Invalid key command", file, bad, line_no);
        return;
    }
    AddMacro(macro);
}

// Puts the bindings into the order that SearchKeyTable needs and records where each key set starts
// and how many entries it has. Must run after any change to the bindings, before KeySetBindings is
// used, as the runs hold positions and not copies.
void SortAndSplit() {
    auto& b = cfg->keys.bindings;
    // Sorting by key set and then by key puts each set in one unbroken block, sorted by key. The
    // sort is stable, so entries with equal key and set stay in the order they were added.
    std::stable_sort(b.begin(), b.end(), [](const KeyBinding& x, const KeyBinding& y) {
        return CompareKeyBindings(x, y) < 0;
    });
    // The runs are built by counting up, so the counts of an earlier call have to be cleared
    // first.
    cfg->keys.runs = {};
    for (std::size_t i = 0; i < b.size(); ++i) {
        int r = RunIndex(b[i].key_set);
        // Global and disabled bindings stay in the list but belong to no run.
        if (r < 0) continue;
        KeyRun& run = cfg->keys.runs[static_cast<std::size_t>(r)];
        // The first entry met for a set fixes its start, and the following ones only raise the
        // count. If a set fills positions 5, 6 and 7, its run is first 5 and count 3. This relies
        // on the sort above.
        if (run.count == 0) run.first = static_cast<std::uint32_t>(i);
        ++run.count;
    }
}

// Keys that currently have PlayGlobalMacro as their handler. It is kept outside cfg because the
// handlers are registered with the keyboard module and must be found again when the macros are
// read anew.
std::vector<std::uint16_t> installed_onkeys;

// One handler serves all global macro keys. It takes no argument, so it asks the keyboard module
// which key called it and plays the macro of that key; with no current key it does nothing.
void PlayGlobalMacro() {
    if (kbd_onkey* node = kbd_current_onkey()) PlayKeyMacro(node->key, KeySet::Global);
}

// Makes the keyboard module's handlers agree with the global macros in cfg. Macros of other key
// sets are skipped; they are found through IsKeyMacro and PlayKeyMacro with their key set.
void InstallGlobalMacros() {
    // The old handlers are cleared before new ones are set, so a key whose macro has gone from the
    // file does not keep calling PlayGlobalMacro. Doing this after the loop below would clear the
    // new handlers as well.
    for (std::uint16_t k : installed_onkeys) kbd_set_onkey(k, nullptr, 0);
    installed_onkeys.clear();
    for (const KeyMacro& m : cfg->keys.macros) {
        if (m.key_set != KeySet::Global) continue;
        // The startup keys are not keys to wait for: their macro is played at once, on each call
        // of this function, and no handler is set for them.
        if (m.key == kKeyStartupMacro || m.key == kKeyStartupMacroAlt) {
            PlayKeyMacro(m.key, KeySet::Global);
        } else if (kbd_set_onkey(m.key, PlayGlobalMacro, 0) == 0) {
            // Only keys the keyboard module accepted are remembered, so the next call clears just
            // the handlers that were set here.
            installed_onkeys.push_back(m.key);
        }
    }
}

}  // namespace

std::span<const KeyCommandName> KeyCommandNames() {
    return kNames;
}
std::span<const KeyCommandRecord> KeyCommandTable() {
    return kTable;
}
std::span<const KeyBinding> DefaultKeyBindings() {
    return kDefaults;
}

// Builds a readable name by going from the most specific test to the least: fixed names, printable
// characters, Ctrl with a letter, then keys known by scan code alone. What matches none of them is
// shown as a hex number, so the result is not empty.
std::string KeyDisplayName(std::uint16_t key) {
    const unsigned scan = key >> 8, ch = key & 0xFF;
    // These must come before the tests on the character. Enter is 0x1C0D, and its character 0x0D
    // would otherwise be shown as "Ctrl-M"; in the same way Tab would become "Ctrl-I" and
    // Backspace "Ctrl-H".
    switch (key) {
        case 0x011B:
            return "Esc";
        case 0x1C0D:
            return "Enter";
        case 0x1C0A:
            return "Ctrl-Enter";
        case 0x0F09:
            return "Tab";
        case 0x0E08:
            return "Backspace";
        case 0x0E7F:
            return "Ctrl-Backspace";
        case 0x0C1F:
            return "Ctrl-Minus";
        case 0x3920:
            return "Space";
        default:
            break;
    }
    // The character alone is the name and the scan code is ignored, so 0x1E61 gives "a". Space
    // (0x20) lies outside the range and is named above.
    if (ch >= 0x21 && ch <= 0x7E) return std::string(1, static_cast<char>(ch));
    // Control characters 1 to 26 stand for the letters A to Z. For 0x2004 the character is 4, and
    // 'A' + 4 - 1 is 'D', so the name is "Ctrl-D".
    if (ch >= 0x01 && ch <= 0x1A) return std::string("Ctrl-") + static_cast<char>('A' + ch - 1);
    // No character, or the extended-key prefix 0xE0 in its place: only the scan code tells which
    // key it is.
    if (ch == 0 || ch == 0xE0) {
        // Alt with a letter: the letters in the order of their scan codes.
        static constexpr const char* kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
        // Scan codes run without a gap inside each letter row but not between the rows, so each
        // row needs its own start value.
        static constexpr unsigned kRowStart[] = {0x10, 0x1E, 0x2C};
        for (int r = 0; r < 3; ++r) {
            const std::string_view row = kRows[r];
            // The distance from the start of the row is the index of the letter. Scan code 0x2D
            // lies in the third row, 0x2D - 0x2C = 1, which is X, so 0x2D00 becomes "Alt-X".
            if (scan >= kRowStart[r] && scan < kRowStart[r] + row.size())
                return std::string("Alt-") + row[scan - kRowStart[r]];
        }
        auto f = [](const char* mod, unsigned n) {
            return std::string(mod) + "F" + std::to_string(n);
        };
        // F1 to F10 have a block of ten consecutive scan codes for each modifier. With Shift, 0x5D
        // - 0x54 + 1 = 10 gives "Shift-F10". F11 and F12 lie outside these blocks and are in the
        // table below.
        if (scan >= 0x3B && scan <= 0x44) return f("", scan - 0x3B + 1);
        if (scan >= 0x54 && scan <= 0x5D) return f("Shift-", scan - 0x54 + 1);
        if (scan >= 0x5E && scan <= 0x67) return f("Ctrl-", scan - 0x5E + 1);
        if (scan >= 0x68 && scan <= 0x71) return f("Alt-", scan - 0x68 + 1);
        // The digit keys run 1 to 9 and then 0. For 0x81 the sum is 10, and the remainder by 10
        // turns it into "Alt-0"; 0x78 gives "Alt-1".
        if (scan >= 0x78 && scan <= 0x81) return "Alt-" + std::to_string((scan - 0x78 + 1) % 10);
        struct Named {
            unsigned scan;
            const char* name;
        };
        // Keys whose scan codes follow no usable pattern. Entries such as 0x0E and 0x1C mean the
        // Alt form here, because the plain and Ctrl forms carry a character and have been named
        // before this point.
        static constexpr Named kNamed[] = {
            {0x47, "Home"},      {0x48, "Up"},        {0x49, "PgUp"},      {0x4B, "Left"},
            {0x4D, "Right"},     {0x4F, "End"},       {0x50, "Down"},      {0x51, "PgDn"},
            {0x52, "Ins"},       {0x53, "Del"},       {0x73, "Ctrl-Left"}, {0x74, "Ctrl-Right"},
            {0x75, "Ctrl-End"},  {0x76, "Ctrl-PgDn"}, {0x77, "Ctrl-Home"}, {0x82, "Alt--"},
            {0x83, "Alt-="},     {0x84, "Ctrl-PgUp"}, {0x85, "F11"},       {0x86, "F12"},
            {0x87, "Shift-F11"}, {0x88, "Shift-F12"}, {0x89, "Ctrl-F11"},  {0x8A, "Ctrl-F12"},
            {0x8B, "Alt-F11"},   {0x8C, "Alt-F12"},   {0x8D, "Ctrl-Up"},   {0x91, "Ctrl-Down"},
            {0x92, "Ctrl-Ins"},  {0x93, "Ctrl-Del"},  {0x94, "Ctrl-Tab"},  {0x97, "Alt-Home"},
            {0x98, "Alt-Up"},    {0x99, "Alt-PgUp"},  {0x9B, "Alt-Left"},  {0x9D, "Alt-Right"},
            {0x9F, "Alt-End"},   {0xA0, "Alt-Down"},  {0xA1, "Alt-PgDn"},  {0xA2, "Alt-Ins"},
            {0xA3, "Alt-Del"},   {0xA5, "Alt-Tab"},   {0x1C, "Alt-Enter"}, {0x0E, "Alt-Backspace"},
            {0x01, "Alt-Esc"},   {0x0F, "Shift-Tab"},
        };
        for (const Named& n : kNamed)
            if (n.scan == scan) return n.name;
    }
    char buf[8];
    // "0x" with four digits and the terminating zero takes seven bytes, which fits the buffer for
    // any 16-bit key.
    std::snprintf(buf, sizeof buf, "0x%04X", key);
    return buf;
}

// Finds a word's value and key set by its hash alone; the spelling is not compared. An empty
// result means the word is unknown. Callers test for value 0, so no name in kNames may have the
// value 0.
KeyCommand LookupKeyCommand(std::uint16_t hash) {
    // A hash outside the range of the table cannot be in it, so the search is skipped. For a hash
    // within the range, the search stops at an existing record at the latest.
    if (hash < kTable.front().hash || hash > kTable.back().hash) return {};
    auto it =
        std::lower_bound(kTable.begin(), kTable.end(), hash,
                         [](const KeyCommandRecord& r, std::uint16_t h) { return r.hash < h; });
    // lower_bound gives the first record that is not below the hash, which may be a different,
    // larger one, so equality has to be checked.
    if (it == kTable.end() || it->hash != hash) return {};
    return {it->value, it->key_set};
}

// Adds a binding or, with the default keys on, replaces the command of the one that has the same
// key and key set. The list is not sorted here and the runs are not updated. Without a
// configuration the call does nothing.
void AddKeyBinding(std::uint16_t command, std::uint16_t key, std::uint32_t key_set) {
    if (!cfg) return;
    // Must come before the comparison: stored keys carry scan codes, and a bare character would
    // not match its own earlier binding.
    key = WithScanCode(key);
    // The defaults are loaded ahead of the file's lines, so a line has to override its default
    // rather than stand beside it. "F4 ReadReply" finds 0x3E00 in the reader's set and changes its
    // command from 0xFF7A to 0xFF7B; the editor's F4 stays. With the default keys off, the binding
    // is simply appended.
    if (DefaultKeysOn()) {
        for (KeyBinding& b : cfg->keys.bindings) {
            if (b.key == key && b.key_set == key_set) {
                b.command = command;
                return;
            }
        }
    }
    cfg->keys.bindings.push_back({key, command, key_set});
}

// Passes the built-in bindings through AddKeyBinding, so they get scan codes like those from the
// file. It does not clear the list first; a caller that wants only the defaults has to do so.
void LoadDefaultKeyBindings() {
    for (const KeyBinding& d : kDefaults) {
        std::uint16_t key = d.key;
        // Bare characters are stored in lower case, as ParseKeyWord does for the file. Full key
        // values are left alone, since tolower is meant for single characters only.
        if (key < 0x00FF) key = static_cast<std::uint16_t>(std::tolower(key));
        AddKeyBinding(d.command, key, d.key_set);
    }
}

// Brings cfg->keys up to date and returns true only if the key file was read in this call. A force
// other than 0 reads it even when it seems unchanged. If the file cannot be opened, the bindings
// already there stay in use, and an empty list gets the defaults.
bool ReadKeyBindings(int force) {
    if (!cfg) return false;
    bool read = false;
    const std::string path = join_path_name(CfgHomeDir(), cfg->paths.keys_file);
    // A configuration read from its text starts without a record of the key
    // file, so a missing record or table means the file must be read.
    const bool changed = force != 0 || cfg->keys_source.path != path ||
                         CfgFileChanged(cfg->keys_source) || cfg->keys.bindings.empty();
    std::vector<std::string> lines;
    // The file is read completely before anything in cfg is cleared, so a failed open costs no
    // bindings.
    if (changed && !path.empty() &&
        ReadTextLines(path, cfg->paths.share_mode, kMaxKeyLine, lines)) {
        read = true;
        AddCfgFile(path, 0);
        // Records the file's state for the comparison at the next call, which can then skip an
        // unchanged file.
        cfg->keys_source = StampCfgSource(path);
        if (!StartOpts.quiet) CfgConsole("* Reading " + path);
        // Bindings and macros are cleared together. Old bindings would survive next to the new
        // ones, and an old macro would be found ahead of a new one for the same key.
        cfg->keys.bindings.clear();
        cfg->keys.macros.clear();
        // Has to happen before the lines are parsed: then the file's bindings replace defaults,
        // and its macros disable them. In the reverse order the defaults would overwrite the
        // user's choices.
        if (DefaultKeysOn()) LoadDefaultKeyBindings();
        const std::string file = base_name(path.c_str());
        unsigned line_no = 0;
        for (const std::string& line : lines) {
            // Raised before the parse, so the first line is number 1 in messages. Blank and
            // comment lines count too.
            ++line_no;
            ParseKeyLine(line, file, line_no);
        }
    }
    // Applies even when the default keys are off: with no file, or a file that binds nothing, the
    // program would otherwise have no keys in its list.
    if (cfg->keys.bindings.empty()) LoadDefaultKeyBindings();
    // Done on each call, also when the file was not read, so that the runs and the global key
    // handlers fit the list that is in cfg now.
    SortAndSplit();
    InstallGlobalMacros();
    return read;
}

// Gives the block of one key set, sorted by key, as a view into cfg->keys.bindings. Adding
// bindings or reading the key file again can make the view invalid, so it should not be kept. The
// result is empty without a configuration, for a set that has no run, or when nothing is bound.
std::span<const KeyBinding> KeySetBindings(std::uint32_t key_set) {
    int r = RunIndex(key_set);
    if (!cfg || r < 0) return {};
    const KeyRun& run = cfg->keys.runs[static_cast<std::size_t>(r)];
    const auto& b = cfg->keys.bindings;
    // A run that reaches past the end of the list no longer belongs to it, and cutting such a part
    // out would read beyond the vector.
    if (run.count == 0 || run.first + run.count > b.size()) return {};
    return std::span<const KeyBinding>(b).subspan(run.first, run.count);
}

// Finds the command for a key in one key set, with 0 for none. If the set has bindings, these
// alone decide and match plays no part. Only for an empty set are the built-in defaults searched,
// in the way match asks for.
std::uint16_t KeySetCommand(std::uint16_t key, std::uint32_t key_set, KeyMatch match) {
    const auto bound = KeySetBindings(key_set);
    // Tries the full key first and then its character alone. A key bound nowhere in the set gives
    // 0 and is not looked up in the defaults.
    if (!bound.empty()) return SearchKeyTable<KeyBinding>(key, bound);
    const std::uint16_t ch = key & 0xFF;
    // One pass in which a full match and a bare-character match count equally, so the earlier row
    // wins. Key 0x4E2B has the character 0x2B and in set 32 meets the row 0x002B, which gives
    // 0xFF60.
    if (match == KeyMatch::ExactOrChar) {
        for (const KeyBinding& b : DefaultKeyBindings())
            if (b.key_set == key_set && (b.key == key || (b.key < 0x100 && b.key == ch)))
                return b.command;
        return 0;
    }
    // Here a full match comes first, whatever its place in the table; the character is tried only
    // after the whole table has been searched without success.
    for (const KeyBinding& b : DefaultKeyBindings())
        if (b.key_set == key_set && b.key == key) return b.command;
    if (match == KeyMatch::Exact) return 0;
    // A key without a character (low byte 0) is excluded, as there is nothing to compare by. Arrow
    // and function keys therefore end with 0 at this point.
    for (const KeyBinding& b : DefaultKeyBindings())
        if (b.key_set == key_set && ch && b.key == ch) return b.command;
    return 0;
}

// Changes only the character and keeps the scan code. Bindings for letters are stored in lower
// case, so a key typed with Shift or Caps Lock has to be brought to the same form before a lookup.
std::uint16_t LowerListKey(std::uint16_t key) {
    const unsigned char ch = key & 0xFF;
    // 0x1F53 ('S') becomes 0x1F73, the form in which the default list keys hold it. Only A to Z
    // are changed; other characters and keys without one pass through.
    if (ch >= 'A' && ch <= 'Z')
        return static_cast<std::uint16_t>((key & 0xFF00) | (ch - 'A' + 'a'));
    return key;
}

// Tells whether a macro exists without playing it. The key must match in full, scan code included,
// since macros are stored that way.
int IsKeyMacro(std::uint16_t key, std::uint32_t key_set) {
    if (!cfg) return 0;
    for (const KeyMacro& m : cfg->keys.macros)
        if (m.key == key && m.key_set == key_set) return 1;
    return 0;
}

// Hands the keys of the first matching macro to kbd_stuff_key in their order. Returns 1 when a
// macro was found and 0 when there is none or no configuration, so a caller can tell whether the
// key has been dealt with.
int PlayKeyMacro(std::uint16_t key, std::uint32_t key_set) {
    if (!cfg) return 0;
    for (const KeyMacro& m : cfg->keys.macros) {
        if (m.key != key || m.key_set != key_set) continue;
        for (std::uint16_t k : m.keys) {
            // A macro shorter than the array ends at the first zero key; a full one ends with the
            // array.
            if (k == 0) break;
            kbd_stuff_key(k);
        }
        return 1;
    }
    return 0;
}
