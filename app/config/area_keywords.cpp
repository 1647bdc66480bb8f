// Configuration keywords of the areas: filters, renames, type and scan lists.
#include "app/config/area_keywords.h"

#include <memory>

#include "app/areas/area_defs.h"
#include "app/areas/area_list.h"
#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "ftn/area_groups.h"
#include "lib/crc.h"
#include "lib/file.h"
#include "lib/util.h"

namespace {

// Group item kinds of the area keywords.
enum GroupItem : int {
    // Passed along with the value when a setting belongs to a group: the three kinds ending in
    // Target carry text through CfgAddGroupText, the others a number through CfgAddGroupNumber.
    kItemAkaMatch = 1,
    kItemCopyMarkSource = 2,
    kItemCopyNoAsk = 3,
    kItemCopyTarget = 4,
    kItemFreqNoAsk = 5,
    kItemFreqTarget = 6,
    kItemOtherReplyNoAsk = 7,
    kItemOtherReplyTarget = 8,
};

// The GROUP data file: values appended while the configuration is read,
// read back by offset when an area is opened.
class FileGroupData : public group_data_file {
  public:
    bool open(const std::string& name, int share) {
        // Mode "w+b" empties an existing file, so offsets are good only for data written since
        // this open.
        return f_.fopen(name, "w+b", share) != nullptr;
    }
    bool write(std::span<const std::uint8_t> bytes) override {
        // read_at moves the shared file position, so each append has to seek back to the end
        // first. The C library also wants a seek between reading and writing on one stream.
        if (f_.fseek(0, SEEK_END) != 0) return false;
        // The flush makes a write that fails late, such as on a full disk, show up in this result
        // and not at some later call.
        return f_.fwrite(bytes.data(), 1, bytes.size()) == bytes.size() && f_.fflush() == 0;
    }
    bool read_at(std::uint32_t offset, std::span<std::uint8_t> out) override {
        if (f_.fseek(offset, SEEK_SET) != 0) return false;
        // A short read, for instance from an offset near the end of the file, counts as failure;
        // the buffer may then be partly overwritten.
        return f_.fread(out.data(), 1, out.size()) == out.size();
    }

  private:
    vfile f_;
};
// Owns the file that area_groups is given as a bare pointer, so it must outlive the use
// area_groups makes of it. It stays null until an open succeeds.
std::unique_ptr<FileGroupData> group_data;

// Follows cfg without a check, so the configuration must exist before a handler that uses this is
// run.
CfgAreas& areas() {
    return cfg->areas;
}

// Splits at commas, blanks and tabs; each word cut to the mask width.
void add_masks(std::vector<std::string>& list, std::string_view value) {
    // Words are added behind those already in the list, so repeated lines of one keyword build up
    // a single list.
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && (value[i] == ',' || value[i] == ' ' || value[i] == '\t')) ++i;
        std::size_t e = i;
        while (e < value.size() && value[e] != ',' && value[e] != ' ' && value[e] != '\t') ++e;
        // Separators at the end of the value leave e equal to i, which adds no empty mask. "A, B,"
        // gives just "A" and "B".
        if (e > i) list.push_back(CfgCut(value.substr(i, e - i), CfgAreas::kMaskWidth));
        i = e;
    }
}

std::string upper_cut(std::string_view text, std::size_t width) {
    // Trimming comes before cutting so that leading blanks don't use up the width.
    std::string s = CfgCut(CfgTrim(text), width);
    // Raises only a to z, whatever the locale; bytes above the ASCII range stay as they are.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool contains_nocase(std::string_view text, std::string_view needle) {
    // The sum is compared, not a difference of sizes: with a needle longer than the text, an
    // unsigned subtraction would wrap and the loop would run past the end.
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i)
        if (CfgSameText(text.substr(i, needle.size()), needle)) return true;
    return false;
}

// Takes the word off the caller's view as well as returning it. From "OLD NEW" it returns "OLD"
// and leaves "NEW" in v, ready for the next call.
std::string first_word(std::string_view& v) {
    v = CfgTrim(v);
    std::size_t n = 0;
    while (n < v.size() && v[n] != ' ' && v[n] != '\t') ++n;
    std::string w(v.substr(0, n));
    v.remove_prefix(n);
    v = CfgTrim(v);
    return w;
}

void hArea(std::string_view v) {
    CfgAreaLine(v);
}
void hAreaDef(std::string_view v) {
    CfgAreaDefLine(v);
}
void hAreaSep(std::string_view v) {
    CfgAreaSepLine(v);
}
void hAreaDesc(std::string_view v) {
    CfgAreaDescLine(v);
}

void hAreaIdScheme(std::string_view v) {
    // The tests run one after another without else, so the last one that matches wins: "SHORT
    // LONG" ends as 2. With none of the words the setting is kept.
    if (contains_nocase(v, "VERBOSE")) areas().area_id_scheme = 0;
    if (contains_nocase(v, "SHORT")) areas().area_id_scheme = 1;
    if (contains_nocase(v, "LONG")) areas().area_id_scheme = 2;
}

void hAreaExclude(std::string_view v) {
    add_masks(areas().area_exclude, v);
}
void hAreaInclude(std::string_view v) {
    add_masks(areas().area_include, v);
}
void hAreaTypeEmail(std::string_view v) {
    add_masks(areas().area_type_email, v);
}
void hAreaTypeNews(std::string_view v) {
    add_masks(areas().area_type_news, v);
}

void hAreaIdReplace(std::string_view v) {
    AreaIdReplace r;
    r.old_id = CfgCut(first_word(v), AreaIdReplace::kIdWidth);
    // first_word has already shortened v, so the new id is the whole rest of the line, inner
    // blanks included. It may be empty; only a missing old id drops the entry.
    r.new_id = CfgCut(CfgTrim(v), AreaIdReplace::kIdWidth);
    if (!r.old_id.empty()) areas().area_id_replace.push_back(std::move(r));
}

void hAreaScan(std::string_view v) {
    // This handler and the five after it only collect masks. They reach the areas when
    // ApplyAreaScanFlags turns them into flag bits.
    add_masks(areas().area_scan, v);
}
void hScanExclude(std::string_view v) {
    add_masks(areas().scan_exclude, v);
}
void hScanInclude(std::string_view v) {
    add_masks(areas().scan_include, v);
}
void hPerScan(std::string_view v) {
    add_masks(areas().per_scan, v);
}
void hPerScanExclude(std::string_view v) {
    add_masks(areas().per_scan_exclude, v);
}
void hPerScanInclude(std::string_view v) {
    add_masks(areas().per_scan_include, v);
}

void hScanOrder(std::string_view v) {
    // A blank value leaves scans in list order, because ScanAreasWithNames sorts only when
    // scan_order has text.
    areas().scan_order = upper_cut(v, CfgAreas::kOrderWidth);
}
void hAreaOrder(std::string_view v) {
    areas().area_order = upper_cut(v, CfgAreas::kOrderWidth);
}
void hAreaColumns(std::string_view v) {
    // The outer blanks go first so that the quotes stand at the ends when CfgUnquote sees them.
    areas().area_columns = CfgCut(CfgUnquote(CfgTrim(v)), CfgAreas::kColumnsWidth);
}
void hAreaIdWidth(std::string_view v) {
    areas().area_id_width = CfgNumber(v);
}

void hAreaCountMode(std::string_view v) {
    const std::string_view w = CfgTrim(v);
    // Other words match neither branch and leave the earlier mode in place.
    if (CfgSameText(w, "New") || CfgSameText(w, "TotalNew"))
        areas().area_count_mode = 1;
    else if (CfgSameText(w, "Last") || CfgSameText(w, "TotalLast"))
        areas().area_count_mode = 0;
}

void hScanListFile(std::string_view v) {
    v = CfgTrim(v);
    std::string menu;
    if (!v.empty() && (v.front() == '"' || v.front() == '\'')) {
        // The closing quote must be the same character as the opening one. `"My areas" scan.lst
        // /delete` gives the menu text My areas and the file text `scan.lst /delete`, whose option
        // ScanListFromText splits off later.
        const auto end = v.find(v.front(), 1);
        menu = std::string(
            v.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
        // Without a closing quote the whole rest was taken as menu text, so nothing is left for
        // the file.
        v.remove_prefix(end == std::string_view::npos ? v.size() : end + 1);
    } else {
        menu = first_word(v);
    }
    const std::string file(CfgUnquote(CfgTrim(v)));
    Areas.scan_lists.add(menu, file);
}

void hFirstArea(std::string_view v) {
    areas().first_area = upper_cut(v, CfgAreas::kEchoIdWidth);
}

void hAreaProtection(std::string_view v) {
    const std::string_view w = CfgTrim(v);
    if (CfgSameText(w, "Soft"))
        areas().area_protection = 1;
    else if (CfgSameText(w, "Hard"))
        areas().area_protection = 2;
}

// A per-area default: a value of the open group, else the global setting.
void number_item(int kind, std::int32_t& global, std::string_view v) {
    // hGroup sets in_group and hGroupEnd clears it, so the place of the line in the configuration
    // decides where the value goes. Inside a group the global setting is not touched.
    const std::int32_t n = parse_switch_value(CfgTrim(v));
    if (CfgParse.in_group)
        CfgAddGroupNumber(kind, n);
    else
        global = n;
}
void text_item(int kind, std::string& global, std::string_view v) {
    const std::string t = CfgCut(CfgTrim(v), CfgAreas::kEchoIdWidth);
    if (CfgParse.in_group)
        CfgAddGroupText(kind, t);
    else
        global = t;
}

void hCopyMarkSource(std::string_view v) {
    number_item(kItemCopyMarkSource, areas().copy_mark_source, v);
}
void hCopyNoAsk(std::string_view v) {
    number_item(kItemCopyNoAsk, areas().copy_no_ask, v);
}
void hCopyTarget(std::string_view v) {
    text_item(kItemCopyTarget, areas().copy_target, v);
}
void hFreqNoAsk(std::string_view v) {
    number_item(kItemFreqNoAsk, areas().freq_no_ask, v);
}
void hFreqTarget(std::string_view v) {
    text_item(kItemFreqTarget, areas().freq_target, v);
}
void hOtherReplyNoAsk(std::string_view v) {
    number_item(kItemOtherReplyNoAsk, areas().other_reply_no_ask, v);
}
void hOtherReplyTarget(std::string_view v) {
    text_item(kItemOtherReplyTarget, areas().other_reply_target, v);
}

void hAreaAkaMatch(std::string_view v) {
    // This setting has no global counterpart, so outside a group the line has no effect.
    if (CfgParse.in_group) CfgAddGroupNumber(kItemAkaMatch, parse_switch_value(CfgTrim(v)));
}

void hGroup(std::string_view v) {
    if (!area_groups) return;
    // The file is opened at the first GROUP line, so a configuration without groups neither
    // creates nor empties it. After a failed open the group is still added, and the next GROUP
    // line tries again.
    if (!group_data) {
        auto f = std::make_unique<FileGroupData>();
        const std::string name = join_path_name(CfgHomeDir(), cfg->paths.group_compiled);
        if (f->open(name, cfg->paths.share_mode)) {
            // The bare pointer stays valid after the move below, since moving a unique_ptr hands
            // over ownership without relocating the object.
            area_groups->set_data_file(f.get());
            group_data = std::move(f);
        }
    }
    std::string_view rest = v;
    const std::string name = first_word(rest);
    // A GROUP line without a name returns before in_group changes, so a group already open goes on
    // receiving the lines that follow.
    if (name.empty()) return;
    area_groups->add_group(name);
    CfgParse.in_group = true;
    // A negative counter is left alone; only one at zero or above counts the groups.
    if (CfgParse.group_counter >= 0) ++CfgParse.group_counter;
}

void hGroupMask(std::string_view v) {
    if (!CfgParse.in_group || !area_groups) return;
    std::vector<std::string> masks;
    add_masks(masks, v);
    // No group name is passed, so the masks rely on the add_group call that hGroup made before
    // them.
    for (const auto& m : masks) area_groups->add_mask(m);
}

void hGroupEnd(std::string_view) {
    // From here number_item and text_item write to the global settings again.
    CfgParse.in_group = false;
}

const CfgKeyword kAreaKeywords[] = {
    {"AREA", hArea},
    {"AREADEF", hAreaDef},
    {"AREASEP", hAreaSep},
    {"AREADESC", hAreaDesc},
    {"AREAIDSCHEME", hAreaIdScheme},
    {"AREAEXCLUDE", hAreaExclude},
    {"AREAINCLUDE", hAreaInclude},
    {"AREATYPEEMAIL", hAreaTypeEmail},
    {"AREATYPENEWS", hAreaTypeNews},
    {"AREAIDREPLACE", hAreaIdReplace},
    {"AREASCAN", hAreaScan},
    {"SCANEXCLUDE", hScanExclude},
    {"SCANINCLUDE", hScanInclude},
    {"PERSCAN", hPerScan},
    {"PERSCANEXCLUDE", hPerScanExclude},
    {"PERSCANINCLUDE", hPerScanInclude},
    {"SCANORDER", hScanOrder},
    {"AREAORDER", hAreaOrder},
    {"AREACOLUMNS", hAreaColumns},
    {"AREAIDWIDTH", hAreaIdWidth},
    {"AREACOUNTMODE", hAreaCountMode},
    {"SCANLISTFILE", hScanListFile},
    {"FIRSTAREA", hFirstArea},
    {"AREAPROTECTION", hAreaProtection},
    {"COPYMARKSOURCE", hCopyMarkSource},
    {"COPYNOASK", hCopyNoAsk},
    {"COPYTARGET", hCopyTarget},
    {"FREQNOASK", hFreqNoAsk},
    {"FREQTARGET", hFreqTarget},
    {"OTHERREPLYNOASK", hOtherReplyNoAsk},
    {"OTHERREPLYTARGET", hOtherReplyTarget},
    {"AREAAKAMATCH", hAreaAkaMatch},
    {"GROUP", hGroup},
    {"GROUPMASK", hGroupMask},
    {"GROUPEND", hGroupEnd},
};

}  // namespace

std::span<const CfgKeyword> area_keywords() {
    return kAreaKeywords;
}

void ApplyAreaScanFlags(AreaList& list) {
    if (!cfg) return;
    const CfgAreas& a = cfg->areas;
    // The position in this array is the bit number set below: area_scan gives 1, scan_exclude 2,
    // and so on up to per_scan_include with 32. The order must agree with the kScan flag values
    // that ScanAreasWithNames tests.
    const std::vector<std::string>* lists[6] = {&a.area_scan,        &a.scan_exclude,
                                                &a.scan_include,     &a.per_scan,
                                                &a.per_scan_exclude, &a.per_scan_include};
    // Works on the areas in the list at this moment; one added later gets no bits until this runs
    // again.
    for (std::size_t i = 0; i < list.count(); ++i) {
        Area* area = list.at(i);
        for (int bit = 0; bit < 6; ++bit) {
            for (const auto& m : *lists[bit]) {
                if (MatchAreaMask(m, area->echo_id())) {
                    // Bits are only added, so flags set earlier survive and a second run changes
                    // nothing unless masks were added.
                    area->cfg().flags |= static_cast<std::uint8_t>(1u << bit);
                    // One matching mask is enough to set the bit, so the rest of that list is
                    // skipped.
                    break;
                }
            }
        }
    }
}
