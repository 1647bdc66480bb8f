// The compiled configuration: our own layout, written and read field by field.
//
//   magic, file-layout number, build date and time, record fingerprint,
//   share-mode option, main configuration source record
//   the registered source records
//   ConfigRecord
//   sections (u32 length + bytes each): editor settings, area groups,
//     QWK configuration, area list
//   CRC-32 of everything before it
//
// Nothing in the file is trusted before the checksum holds, and nothing is
// stored in the live objects before the whole file has been read.
#include "app/config/compiled_cache.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include "app/areas/area_list.h"
#include "app/config/compiled_fields.h"
#include "app/config/config_reader.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/config/qwk_settings.h"
#include "app/config/xlat_compiler.h"
#include "app/packets/packet_files.h"
#include "app/ui/startup_state.h"
#include "arealists/importer.h"
#include "ftn/area_groups.h"
#include "lib/crc.h"
#include "lib/file.h"
#include "lib/str_util.h"
#include "platform/pcp437.h"
#include "platform/pfile.h"
#include "platform/pmem.h"

std::vector<CfgSourceRecord> CfgSources;

namespace {

bool contains_nocase(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size()) return false;
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i)
        if (equal_nocase(text.substr(i, needle.size()), needle)) return true;
    return false;
}

constexpr std::uint8_t kMagic[8] = {'V', 'R', 'N', '2', 'V', 'E', 'O', 0x1A};
// Raised whenever the order of the file's parts changes.
constexpr std::uint32_t kFileLayout = 3;
constexpr std::uint32_t kCrcSeed = 0xFFFFFFFFu;

// Values the run-time options replaced, kept so that the compiled file
// holds what the configuration says and not one run's options.
struct Overrides {
    bool area_order = false;
    std::string area_order_value;
    bool timeout = false;
    std::int32_t timeout_value = 0;
};
Overrides overrides;

std::int64_t to_ns(const struct timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Fingerprint of the stored form of the settings: a build whose records
// store other fields (or other defaults) reads a different layout.
std::uint32_t RecordFingerprint() {
    static const std::uint32_t value = [] {
        ConfigRecord blank;
        // Room for the whole stored form at once (about 3 KB), not a
        // growing copy of it.
        std::vector<std::uint8_t> bytes;
        bytes.reserve(4096);
        CfgOut out(bytes);
        out(blank);
        return crc32_bytes(bytes.data(), bytes.size(), kCrcSeed);
    }();
    return value;
}

struct FileHeader {
    std::uint32_t layout = 0;
    std::string build_date;
    std::string build_time;
    std::uint32_t fingerprint = 0;
    std::int32_t share_option = 0;
    CfgSourceRecord main_source;
};

FileHeader CurrentHeader(const CfgSourceRecord& main_source) {
    FileHeader h;
    h.layout = kFileLayout;
    h.build_date = ProgramBuildDate();
    h.build_time = ProgramBuildTime();
    h.fingerprint = RecordFingerprint();
    h.share_option = StartOpts.share_mode;
    h.main_source = main_source;
    return h;
}

void PutHeader(vbytes::ByteWriter& w, std::vector<std::uint8_t>& out, const FileHeader& h) {
    w.bytes(kMagic, sizeof kMagic);
    CfgOut o(out);
    o(h.layout)(h.build_date)(h.build_time)(h.fingerprint)(h.share_option)(h.main_source);
}

bool GetHeader(vbytes::ByteReader& r, FileHeader& h) {
    auto magic = r.bytes(sizeof kMagic);
    if (!r.ok() || std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0) return false;
    CfgIn in(r);
    in(h.layout);
    if (!in.ok() || h.layout != kFileLayout) return false;
    in(h.build_date)(h.build_time)(h.fingerprint)(h.share_option)(h.main_source);
    return in.ok();
}

// A whole file's bytes: mapped where the system allows it, else read into
// storage that is not cleared first (the compiled configuration is read at
// every start, and a copy would touch as many fresh pages again).
struct FileBytes {
    std::unique_ptr<std::uint8_t[]> data;
    const void* mapped = nullptr;
    std::size_t size = 0;
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes() { pmem::unmap_file(mapped, size); }
    std::span<const std::uint8_t> view() const {
        return {mapped ? static_cast<const std::uint8_t*>(mapped) : data.get(), size};
    }
};

bool ReadWholeFile(const std::string& path, int share, FileBytes& out) {
    vfile f(path, VO_RDONLY | VO_BINARY | VO_REGULAR, share);
    if (!f.isopen()) return false;
    long long size = f.filelength();
    // A cache of more than 1 GB is not one of ours.
    if (size < 0 || size > (1LL << 30)) return false;
    out.size = static_cast<std::size_t>(size);
    // The compiled file is only ever replaced whole (SaveConfig renames a new
    // one over it), so a mapping keeps the bytes that were opened.
    out.mapped = pmem::map_file_read(f.handle(), out.size);
    if (out.mapped) return true;
    out.data = std::make_unique_for_overwrite<std::uint8_t[]>(out.size);
    std::size_t got = 0;
    while (got < out.size) {
        long n = f.read(out.data.get() + got, out.size - got);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

void PutSection(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes) {
    vbytes::ByteWriter w(out);
    w.u32(static_cast<std::uint32_t>(bytes.size()));
    w.bytes(bytes.data(), bytes.size());
}

bool GetSection(vbytes::ByteReader& r, std::span<const std::uint8_t>& section) {
    std::uint32_t n = r.u32();
    if (!r.ok() || n > r.remaining()) return false;
    section = r.bytes(n);
    return r.ok();
}

// The directory that file names are joined to.
std::string HomeDirectory() {
    const std::string& configured = cfg->paths.home_path;
    return configured.empty() ? ConfigLocation.home : configured;
}

std::string EnvDirectory(const char* name, bool& is_set) {
    const char* v = std::getenv(name);
    is_set = v != nullptr;
    return v ? std::string(v) : std::string();
}

bool SameTextNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

// Settings that follow from the others once the text has been read.
void FinishTextSettings() {
    CfgPaths& p = cfg->paths;
    const std::string home = HomeDirectory();

    auto fill = [](std::string& dir, const std::string& from) {
        if (dir.empty()) dir = from;
    };
    fill(p.area_path, home);
    fill(p.inbound_dir, home);
    fill(p.sound_dir, home);
    fill(p.template_dir, home);
    if (p.squish_user_dir.empty()) {
        bool maximus_set = false, squish_set = false;
        std::string maximus = EnvDirectory("MAXIMUS", maximus_set);
        if (maximus_set) {
            if (!maximus.empty() && is_directory(maximus))
                p.squish_user_dir = copy_dir_path(maximus);
        } else {
            std::string squish = EnvDirectory("SQUISH", squish_set);
            if (squish_set && !squish.empty())
                p.squish_user_dir = copy_dir_path(squish);
            else
                p.squish_user_dir = p.area_path;
        }
    }
    fill(p.hudson_path, home);
    fill(p.virebase_path, p.hudson_path);
    fill(p.jam_path, p.hudson_path);

    // An empty name stays empty: it means "not configured".
    auto join = [](std::string& name, const std::string& dir) { name = join_path_name(dir, name); };
    for (std::string* name : {&p.help_file, &p.help_compiled, &p.keys_file, &p.lang_file,
                              &p.lang_compiled, &p.group_file, &p.group_compiled, &p.xlat_compiled,
                              &p.receipt_text, &p.log_name, &p.write_to_file, &p.import_from_file})
        join(*name, home);
    for (std::size_t s : {Sem::RescanAll, Sem::RescanList, Sem::RescanNet, Sem::PerscanAll,
                          Sem::PerscanList, Sem::PerscanNet, Sem::QwkInbound, Sem::QwkOutbound,
                          Sem::SoupInbound, Sem::SoupOutbound, Sem::LeaveProgram})
        join(p.semaphores[s], home);
    join(p.user_list_name, p.nodelist_dir);
    for (std::size_t s : {Sem::NewMailList, Sem::ExportList, Sem::EchoFlagFile, Sem::NetFlagFile})
        join(p.semaphores[s], p.area_path);

    expand_env_vars(p.jam_path, CfgPaths::kPathWidth);
    for (std::size_t s : {Sem::NewMailList, Sem::ExportList, Sem::EchoFlagFile, Sem::NetFlagFile})
        expand_env_vars(p.semaphores[s], CfgPaths::kPathWidth);

    const std::string& export_list = p.semaphores[Sem::ExportList];
    if (!export_list.empty() &&
        SameTextNoCase(export_list, join_path_name(p.jam_path, "echomail.jam")))
        CfgError("Warning: SEMAPHORE EXPORTLIST must not be the same as ECHOMAIL.JAM!", true);
}

// Everything read from an image that passed its checks, not yet in place.
struct LoadedImage {
    ConfigRecord record;
    std::vector<CfgSourceRecord> sources;
    std::span<const std::uint8_t> editor;
    std::span<const std::uint8_t> groups;
    std::span<const std::uint8_t> qwk;
    std::span<const std::uint8_t> area_list;
    // The sections that were read to check them, ready to be moved in.
    std::optional<EditorSettings> editor_settings;
    std::optional<QwkConfig> qwk_config;
};

enum class ImageCheck { current, stale, unusable };

// The screen's code page for this run: VIREON_CODEPAGE, else the
// configuration's CODEPAGE, else 437. A page the C library cannot map leaves
// the one in use.
void ApplyScreenCodepage(int configured) {
    int page = platform::environment_codepage();
    if (page == 0) page = configured > 0 ? configured : 437;
    if (page != platform::screen_codepage()) platform::set_screen_codepage(page);
}

// Reads and checks an image. `force` is raised to 2 when it comes from another build.
ImageCheck ReadImage(std::span<const std::uint8_t> data, int& force, LoadedImage& out) {
    if (data.size() < sizeof kMagic + 4) return ImageCheck::unusable;
    const std::size_t body = data.size() - 4;
    vbytes::ByteReader tail(data.subspan(body));
    if (tail.u32() != CompiledChecksum(data.first(body))) return ImageCheck::unusable;

    vbytes::ByteReader r(data.first(body));
    FileHeader h;
    if (!GetHeader(r, h)) return ImageCheck::unusable;
    if (force == 0 && (h.build_date != ProgramBuildDate() || h.build_time != ProgramBuildTime() ||
                       h.fingerprint != RecordFingerprint()))
        force = 2;
    if (force != 0) return ImageCheck::stale;
    // Another configuration, or the same one under another "-N", compiles differently.
    if (h.main_source.path != ConfigLocation.config || h.share_option != StartOpts.share_mode ||
        CfgFileChanged(h.main_source))
        return ImageCheck::stale;

    CfgIn in(r);
    in(out.sources);
    if (!in.ok()) return ImageCheck::unusable;
    for (const auto& s : out.sources)
        if (CfgFileChanged(s)) return ImageCheck::stale;

    in(out.record);
    if (!in.ok()) return ImageCheck::unusable;
    // The translation tables belong to the code page they were compiled for.
    ApplyScreenCodepage(out.record.screen.codepage);
    if (out.record.tables_codepage != platform::screen_codepage()) return ImageCheck::stale;
    if (!GetSection(r, out.editor) || !GetSection(r, out.groups) || !GetSection(r, out.qwk) ||
        !GetSection(r, out.area_list) || r.remaining() != 0)
        return ImageCheck::unusable;
    // The editor settings and the QWK configuration are read into objects
    // of their own, which take the place of the live ones once all holds.
    if (!out.editor.empty()) {
        vbytes::ByteReader er(out.editor);
        if (!out.editor_settings.emplace().load(er) || er.remaining() != 0)
            return ImageCheck::unusable;
    }
    if (!out.qwk.empty()) {
        vbytes::ByteReader qr(out.qwk);
        if (!out.qwk_config.emplace().load(qr) || qr.remaining() != 0) return ImageCheck::unusable;
    }
    // The groups and the area list are tried on scratch objects first.
    vgroups probe(area_groups ? area_groups->kinds() : 55, 81);
    vbytes::ByteReader gr(out.groups);
    if (!probe.load(gr) || gr.remaining() != 0) return ImageCheck::unusable;
    return ImageCheck::current;
}

// The heap room the start-up takes up to the first screen, given at once
// instead of a page fault at a time (room never used costs its backing for
// nothing): first for reading the image (about 30 KB; two blocks of the
// reserve, so that the room is not free top memory the allocator would give
// back), then, once the count is known, room (the first one's rest counted
// in) for each area with its place in the list (its texts stay in the file)
// and for the rest of the start-up (language, keys, terminal, windows: about
// 140 KB) whatever the count. An area takes about 180 bytes until its driver
// is needed.
constexpr std::size_t kRoomImage = 120 * 1024;
constexpr std::size_t kRoomPerArea = 184;
constexpr std::size_t kRoomRest = 144 * 1024;

void ReserveStartRoom(std::span<const std::uint8_t> area_list) {
    vbytes::ByteReader r(area_list);
    CfgIn in(r);
    VAreaListScan scan;
    std::uint32_t n = 0;
    in(scan)(n);
    // A count the bytes cannot hold is for the load to refuse.
    if (!in.ok() || n > in.remaining()) n = 0;
    pmem::reserve_heap(kRoomRest + std::size_t{n} * kRoomPerArea);
}

// The areas' texts stay in the file's bytes, which the list then keeps.
bool LoadAreaList(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> storage) {
    vbytes::ByteReader r(bytes);
    CfgIn in(r);
    if (Areas.Load(in, std::move(storage)) && in.ok() && r.remaining() == 0) return true;
    Areas.Clear();
    return false;
}

}  // namespace

std::uint32_t CompiledChecksum(std::span<const std::uint8_t> bytes) {
    return crc32_bytes(bytes.data(), bytes.size(), kCrcSeed);
}

void AddCfgFile(std::string_view path, int flag) {
    CfgSources.push_back(StampCfgSource(path, static_cast<std::uint8_t>(flag)));
}

void AddForeignCfgFile(std::string_view path, std::string_view options) {
    if (contains_nocase(options, "/NOCHK") || contains_nocase(options, "-NOCHK")) return;
    AddCfgFile(path, 0);
}

CfgSourceRecord StampCfgSource(std::string_view path, std::uint8_t flag) {
    CfgSourceRecord r;
    r.path = std::string(path);
    r.flag = flag;
    pfile::FileStat st;
    if (pfile::stat_path(path, st) == 0) {
        r.mtime_ns = to_ns(st.mtime);
        r.size = st.size;
    }
    return r;
}

bool CfgFileChanged(const CfgSourceRecord& record) {
    CfgSourceRecord now = StampCfgSource(record.path, record.flag);
    if (!now.exists() && !record.exists()) return false;
    return now.mtime_ns != record.mtime_ns || now.size != record.size;
}

void ApplyRuntimeOptions() {
    if (!cfg) return;
    if (!StartOpts.sort_spec.empty()) {
        if (!overrides.area_order) overrides.area_order_value = cfg->areas.area_order;
        overrides.area_order = true;
        cfg->areas.area_order = StartOpts.sort_spec;
    }
    if (StartOpts.timeout != -1) {
        if (!overrides.timeout) overrides.timeout_value = cfg->screen.timeout;
        overrides.timeout = true;
        cfg->screen.timeout = StartOpts.timeout;
    }
}

bool LoadConfig(int& force) {
    overrides = Overrides{};
    // Shared with the area list, whose texts stay in it: the compiled file is
    // only ever replaced by a rename, so the mapping keeps the bytes it showed.
    auto data = std::make_shared<FileBytes>();
    const int share = cfg->paths.share_mode;
    if (ReadWholeFile(ConfigLocation.compiled, share, *data)) {
        pmem::reserve_heap(kRoomImage);
        auto image = std::make_unique<LoadedImage>();
        if (ReadImage(data->view(), force, *image) == ImageCheck::current) {
            ReserveStartRoom(image->area_list);
            ConfigRecord previous = std::move(*cfg);
            *cfg = std::move(image->record);
            // The area list is read in place; a list that does not hold
            // together leaves everything as before and the text is read.
            if (LoadAreaList(image->area_list, data)) {
                vbytes::ByteReader gr(image->groups);
                area_groups->load(gr);
                if (editor_settings && image->editor_settings)
                    *editor_settings = std::move(*image->editor_settings);
                if (qwk_config && image->qwk_config) *qwk_config = std::move(*image->qwk_config);
                CfgSources = std::move(image->sources);
                ApplyRuntimeOptions();
                return false;
            }
            *cfg = std::move(previous);
            Areas.Clear();
        }
    }

    // Reading the text.
    CfgSourceRecord main_source = StampCfgSource(ConfigLocation.config);
    if (editor_settings) *editor_settings = EditorSettings();
    if (qwk_config) *qwk_config = QwkConfig();
    SetDefaultLists();
    CfgSources.clear();
    ResetCfgReader();
    ReadConfigText(ConfigLocation.config);
    MarkPacketAreas();
    ApplyScreenCodepage(cfg->screen.codepage);
    cfg->tables_codepage = platform::screen_codepage();
    cfg->main_source = std::move(main_source);
    if (importer) importer->echoes.free_all();
    FinishTextSettings();
    // A configuration that names no tables reads with the installed ones; an
    // install writes them into the configuration itself instead.
    if (!StartOpts.install && cfg->editor_kw.xlat_tables.empty() &&
        cfg->editor_kw.xlat_escapes.empty())
        cfg->editor_kw.xlat_tables = InstalledCharsetMaps(platform::screen_codepage());
    // The translation tables are compiled with the text that names them.
    const CfgEditorKw& kw = cfg->editor_kw;
    if (!kw.xlat_tables.empty() || !kw.xlat_escapes.empty()) {
        std::vector<std::string> tables, escapes;
        for (const CharsetMap& m : kw.xlat_tables) tables.push_back(m.path);
        for (const CharsetMap& m : kw.xlat_escapes) escapes.push_back(m.path);
        CompileTranslationTables(tables, escapes);
    }
    ApplyRuntimeOptions();
    return true;
}

std::vector<std::uint8_t> CompiledConfigImage() {
    std::vector<std::uint8_t> out;
    // The compiled file keeps what the configuration says, not one run's options.
    ConfigRecord stored = *cfg;
    if (overrides.area_order) stored.areas.area_order = overrides.area_order_value;
    if (overrides.timeout) stored.screen.timeout = overrides.timeout_value;
    stored.build_date = ProgramBuildDate();
    stored.build_time = ProgramBuildTime();

    {
        vbytes::ByteWriter w(out);
        PutHeader(w, out, CurrentHeader(stored.main_source));
    }
    CfgOut o(out);
    o(CfgSources);
    o(stored);

    std::vector<std::uint8_t> section;
    {
        vbytes::ByteWriter ew(section);
        if (editor_settings) editor_settings->save(ew);
    }
    PutSection(out, section);
    section.clear();
    {
        vbytes::ByteWriter gw(section);
        if (area_groups) area_groups->save(gw);
    }
    PutSection(out, section);
    section.clear();
    {
        vbytes::ByteWriter qw(section);
        if (qwk_config) qwk_config->save(qw);
    }
    PutSection(out, section);
    section.clear();
    {
        CfgOut ao(section);
        Areas.Save(ao);
    }
    PutSection(out, section);

    std::uint32_t crc = CompiledChecksum(out);
    vbytes::ByteWriter w(out);
    w.u32(crc);
    return out;
}

bool SaveConfig() {
    // The scan-flag pattern lists live on as the areas' scan flags: the
    // first matching mask of each list sets that list's bit.
    CfgAreas& a = cfg->areas;
    std::vector<std::string>* lists[] = {&a.area_scan, &a.scan_exclude,     &a.scan_include,
                                         &a.per_scan,  &a.per_scan_exclude, &a.per_scan_include};
    for (std::size_t i = 0; i < Areas.count(); ++i) {
        Area* area = Areas.at(i);
        for (std::size_t bit = 0; bit < std::size(lists); ++bit)
            for (const std::string& mask : *lists[bit])
                if (group_mask_match(area->echo_id(), mask)) {
                    area->cfg().flags = static_cast<std::uint8_t>(area->cfg().flags | (1u << bit));
                    break;
                }
    }
    for (auto* list : lists) list->clear();
    std::vector<std::uint8_t> image = CompiledConfigImage();
    return pfile::write_file_atomic(ConfigLocation.compiled, image) == 0;
}
