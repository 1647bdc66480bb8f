// The program's wiring leaves no hook empty and no settings record as it was:
// every slot it writes is emptied first, start-up's own two wiring calls run
// (after the configuration record exists, as in the program), and every hook
// is checked by name, every settings record against the configuration.
#include "app/start/wiring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "app/address/address_book.h"
#include "app/address/nodelist_lookup.h"
#include "app/config/globals.h"
#include "app/config/switches.h"
#include "app/text/charsets.h"
#include "tests/support/program_wiring.h"

namespace {

// A new member of a hook table changes its size and stops this test from
// building until the member is in the table below.
constexpr std::size_t kPtr = sizeof(void*);
// The factor is the number of members, which works because the tables hold nothing but pointers.
// Raise it only together with a new row in ProgramSlots: a higher number alone lets the test build
// again with the new hook unchecked. Hooks that are single variables, such as those in vhooks,
// have no size to compare, so a new one needs its row added by hand.
static_assert(sizeof(ExitHooks) == 13 * kPtr);
static_assert(sizeof(ShellHooks) == 8 * kPtr);
static_assert(sizeof(AreaHooks) == 11 * kPtr);
static_assert(sizeof(AreaScreenHooks) == 5 * kPtr);
static_assert(sizeof(ComposeHooks) == 5 * kPtr);
static_assert(sizeof(QuestionMenuHooks) == 1 * kPtr);
static_assert(sizeof(WriterMenuHooks) == 11 * kPtr);
static_assert(sizeof(ReaderServices) == 5 * kPtr);
static_assert(sizeof(ReplyHooks) == 5 * kPtr);
static_assert(sizeof(ToggleServices) == 6 * kPtr);
static_assert(sizeof(IdleHooks) == 3 * kPtr);
static_assert(sizeof(KludgeHooks) == 3 * kPtr);
// One of the five is local_set, a pointer to text and not to a function. It is therefore checked
// twice, here for being set and in ProgramRecords for its content.
static_assert(sizeof(LineModelCharset) == 5 * kPtr);

// `set` is worked out when the row is built and does not follow the hook afterwards, so a list of
// slots shows the wiring at the moment of the call.
struct Slot {
    const char* name;
    bool set;
};

std::vector<Slot> ProgramSlots() {
    // These are references to the live globals and not copies, so each call reads what the hooks
    // hold at that time.
    const ExitHooks& x = exit_hooks;
    const ShellHooks& sh = shell_hooks;
    const AreaHooks& a = area_hooks;
    const AreaScreenHooks& as = area_screen_hooks;
    const ComposeHooks& c = compose_hooks;
    const WriterMenuHooks& w = writer_menu_hooks;
    const ReaderServices& r = reader_services;
    const ReplyHooks& rp = reply_hooks;
    const ToggleServices& t = toggle_services;
    const IdleHooks& i = idle_hooks;
    const KludgeHooks& k = kludge_hooks;
    const LineModelCharset& lc = line_model_charset;
    // Nearly all rows ask just for a pointer that is not null. The lock prompt needs more: the
    // library has a default of its own, which is not null either, so the row also demands that the
    // pointer differs from it. The names are written out because they are all that a failure
    // message shows.
    return {
        {"exit_hooks.config_present", x.config_present != nullptr},
        {"exit_hooks.save_area_state", x.save_area_state != nullptr},
        {"exit_hooks.msgbase_exit", x.msgbase_exit != nullptr},
        {"exit_hooks.free_config_tables", x.free_config_tables != nullptr},
        {"exit_hooks.netmail_flag_file", x.netmail_flag_file != nullptr},
        {"exit_hooks.echomail_flag_file", x.echomail_flag_file != nullptr},
        {"exit_hooks.restore_screen", x.restore_screen != nullptr},
        {"exit_hooks.keep_editor_text", x.keep_editor_text != nullptr},
        {"exit_hooks.log_file_name", x.log_file_name != nullptr},
        {"exit_hooks.play_tune", x.play_tune != nullptr},
        {"exit_hooks.handle_event", x.handle_event != nullptr},
        {"exit_hooks.editor_active", x.editor_active != nullptr},
        {"exit_hooks.editor_file", x.editor_file != nullptr},
        {"shell_hooks.show_info", sh.show_info != nullptr},
        {"shell_hooks.suspend_area", sh.suspend_area != nullptr},
        {"shell_hooks.resume_area", sh.resume_area != nullptr},
        {"shell_hooks.release_screen", sh.release_screen != nullptr},
        {"shell_hooks.reclaim_screen", sh.reclaim_screen != nullptr},
        {"shell_hooks.wait_key", sh.wait_key != nullptr},
        {"shell_hooks.shell_prompt_on", sh.shell_prompt_on != nullptr},
        {"shell_hooks.prompt_text", sh.prompt_text != nullptr},
        {"area_hooks.make_settings", a.make_settings != nullptr},
        {"area_hooks.free_settings", a.free_settings != nullptr},
        {"area_hooks.import_qwk", a.import_qwk != nullptr},
        {"area_hooks.export_qwk", a.export_qwk != nullptr},
        {"area_hooks.import_soup", a.import_soup != nullptr},
        {"area_hooks.export_soup", a.export_soup != nullptr},
        {"area_hooks.area_screen_running", a.area_screen_running != nullptr},
        {"area_hooks.area_screen_leave", a.area_screen_leave != nullptr},
        {"area_hooks.area_screen_rebuild", a.area_screen_rebuild != nullptr},
        {"area_hooks.sort_areas", a.sort_areas != nullptr},
        {"area_hooks.sound_event", a.sound_event != nullptr},
        {"area_screen_hooks.ask_quit", as.ask_quit != nullptr},
        {"area_screen_hooks.shell_escape", as.shell_escape != nullptr},
        {"area_screen_hooks.touch_netmail", as.touch_netmail != nullptr},
        {"area_screen_hooks.ask_areas", as.ask_areas != nullptr},
        {"area_screen_hooks.sound_event", as.sound_event != nullptr},
        {"compose_hooks.internal_editor", c.internal_editor != nullptr},
        {"compose_hooks.ask_save", c.ask_save != nullptr},
        {"compose_hooks.view_message", c.view_message != nullptr},
        {"compose_hooks.confirm_crosspost", c.confirm_crosspost != nullptr},
        {"compose_hooks.notice", c.notice != nullptr},
        {"question_hooks.pick_import_charset", question_hooks.pick_import_charset != nullptr},
        {"writer_menu_hooks.change_attrs", w.change_attrs != nullptr},
        {"writer_menu_hooks.rot13", w.rot13 != nullptr},
        {"writer_menu_hooks.repaint_body", w.repaint_body != nullptr},
        {"writer_menu_hooks.repaint_header", w.repaint_header != nullptr},
        {"writer_menu_hooks.change_tagline", w.change_tagline != nullptr},
        {"writer_menu_hooks.change_origin", w.change_origin != nullptr},
        {"writer_menu_hooks.change_template", w.change_template != nullptr},
        {"writer_menu_hooks.make_origin", w.make_origin != nullptr},
        {"writer_menu_hooks.edit_header", w.edit_header != nullptr},
        {"writer_menu_hooks.make_file_list", w.make_file_list != nullptr},
        {"writer_menu_hooks.run_save_util", w.run_save_util != nullptr},
        {"reader_services.error_beep", r.error_beep != nullptr},
        {"reader_services.handle_event", r.handle_event != nullptr},
        {"reader_services.ask_next_area", r.ask_next_area != nullptr},
        {"reader_services.main_menu", r.main_menu != nullptr},
        {"reader_services.make_receipt", r.make_receipt != nullptr},
        {"reply_hooks.make_msg", rp.make_msg != nullptr},
        {"reply_hooks.ask_write_read_only", rp.ask_write_read_only != nullptr},
        {"reply_hooks.ask_change_msg", rp.ask_change_msg != nullptr},
        {"reply_hooks.ask_honor_receipt", rp.ask_honor_receipt != nullptr},
        {"reply_hooks.pick_area", rp.pick_area != nullptr},
        {"toggle_services.error_beep", t.error_beep != nullptr},
        {"toggle_services.ask_quit", t.ask_quit != nullptr},
        {"toggle_services.ask_write_read_only", t.ask_write_read_only != nullptr},
        {"toggle_services.rot13", t.rot13 != nullptr},
        {"toggle_services.change_attrs", t.change_attrs != nullptr},
        {"toggle_services.rebuild_text", t.rebuild_text != nullptr},
        {"idle_hooks.area_screen_running", i.area_screen_running != nullptr},
        {"idle_hooks.area_screen_redraw", i.area_screen_redraw != nullptr},
        {"idle_hooks.check_semaphores", i.check_semaphores != nullptr},
        {"kludge_hooks.area_by_echo_id", k.area_by_echo_id != nullptr},
        {"kludge_hooks.extra_names", k.extra_names != nullptr},
        {"kludge_hooks.rfc_header", k.rfc_header != nullptr},
        {"line_model_charset.load_table", lc.load_table != nullptr},
        {"line_model_charset.charset_line", lc.charset_line != nullptr},
        {"line_model_charset.translate", lc.translate != nullptr},
        {"line_model_charset.escape", lc.escape != nullptr},
        {"line_model_charset.local_set", lc.local_set != nullptr},
        {"vhooks::error_exit", vhooks::error_exit != nullptr},
        {"vhooks::recorded_error_type", vhooks::recorded_error_type != nullptr},
        {"vhooks::wait_lock_retry (the prompt, not the default)",
         vhooks::wait_lock_retry != nullptr &&
             vhooks::wait_lock_retry != vhooks::default_wait_lock_retry},
        {"vhooks::driver_status", vhooks::driver_status != nullptr},
        {"vhooks::add_line", vhooks::add_line != nullptr},
        {"vhooks::add_area_def", vhooks::add_area_def != nullptr},
        {"vhooks::area_origin_index", vhooks::area_origin_index != nullptr},
        {"vhooks::show_size_warning_help", vhooks::show_size_warning_help != nullptr},
        {"vhooks::show_msgbase_error_help", vhooks::show_msgbase_error_help != nullptr},
        {"vhooks::offer_save_as_new", vhooks::offer_save_as_new != nullptr},
        {"vhooks::foreign_cfg_file", vhooks::foreign_cfg_file != nullptr},
        {"vhooks::rewrite_path_prefix", vhooks::rewrite_path_prefix != nullptr},
        {"vhooks::cfg_error", vhooks::cfg_error != nullptr},
        {"vhooks::cfg_address", vhooks::cfg_address != nullptr},
        {"vhooks::cfg_origin", vhooks::cfg_origin != nullptr},
        {"vhooks::generated_fixed_ids", vhooks::generated_fixed_ids != nullptr},
        {"vhooks::link_pcb_conference", vhooks::link_pcb_conference != nullptr},
        {"vhooks::cfg_username", vhooks::cfg_username != nullptr},
        {"vhooks::load_area_desc_file", vhooks::load_area_desc_file != nullptr},
        {"vhooks::set_area_desc_by_echo_id", vhooks::set_area_desc_by_echo_id != nullptr},
        {"nodelist_damage_notice", nodelist_damage_notice != nullptr},
        {"language_notice", language_notice != nullptr},
        {"line_model_settings", line_model_settings != nullptr},
        {"decode_header_text", decode_header_text != nullptr},
        {"area_twit_mode", area_twit_mode != nullptr},
        {"area_inet_address", area_inet_address != nullptr},
        {"writer_compose", writer_compose != nullptr},
        {"area_quote_chars", area_quote_chars != nullptr},
        {"screen_lang_text", screen_lang_text != nullptr},
        {"own_program_marker", own_program_marker != nullptr},
        {"status_sound_poll", status_sound_poll != nullptr},
        {"tune_player", tune_player != nullptr},
        {"soup_search_match", soup_search_match != nullptr},
        {"addressbook_notice", addressbook_notice != nullptr},
        {"ask_really_exit", ask_really_exit != nullptr},
        {"the_keyboard.idle_callback", the_keyboard.idle_callback != nullptr},
        {"the_keyboard.end_callback", the_keyboard.end_callback != nullptr},
        {"the_keyboard.refused_callback", the_keyboard.refused_callback != nullptr},
        {"help_def.callback", help_def.callback != nullptr},
    };
}

// A settings record the wiring fills from the configuration: what it holds
// then, what the configuration gives, and whether the test's configuration
// makes the two differ from the emptied record at all (else the row could
// never fail).
struct Record {
    const char* name;
    bool filled;
    bool can_fail;
};

// The test's configuration differs from the built-in values wherever a
// settings record takes one.
void ConfigureApart(ConfigRecord& record) {
    // A new settings record needs a value here that moves it away from its built-in state. Without
    // one its row would pass even if the wiring never touched the record, and the test reports
    // that as a fault of this configuration.
    record.editor_kw.xlat_local = "CP850";
    // The sense is turned round on the way: 0 here must give soft_cr_is_break true, which differs
    // from the false of an emptied record.
    record.switches[Sw::ShowSoftCr] = 0;
    record.switches[Sw::ListWrap] = 1;
    record.switches[Sw::WindowShadows] = 0;
    record.reader.list_cursor = 2;
}

// Must be called while the wiring is in place and cfg points to the same `record`. The two
// Configured functions take no argument, so the record passed in does not reach them through this
// call.
std::vector<Record> ProgramRecords(const ConfigRecord& record) {
    // May still be null when the wiring did not set it. The row therefore tests the pointer first,
    // since comparing a std::string with a null pointer is undefined; a null then simply counts as
    // not filled.
    const char* local = line_model_charset.local_set;
    const bool soft_cr_break = record.switches[Sw::ShowSoftCr] == 0;
    // The wanted styles are worked out afresh and compared with the stored ones. A default-built
    // style stands for the emptied record: if the wanted style equals it, an untouched record
    // would look filled, and can_fail becomes false.
    const NodeBrowserStyle browser = ConfiguredNodeBrowserStyle();
    const AddressbookStyle book = ConfiguredAddressbookStyle();
    return {
        {"line_model_charset.local_set (the configured local set)",
         local && record.editor_kw.xlat_local == local, !record.editor_kw.xlat_local.empty()},
        {"Xlat.soft_cr_is_break", Xlat.soft_cr_is_break == soft_cr_break, soft_cr_break},
        {"NodeBrowserSettings", NodeBrowserSettings == browser, !(browser == NodeBrowserStyle{})},
        {"AddressbookSettingsStyle", AddressbookSettingsStyle == book,
         !(book == AddressbookStyle{})},
    };
}

// The order matters: set up a configuration, save the slots, empty them, wire, look, put
// everything back, and only then report. Emptying first is what gives the test its force, since a
// hook set by an earlier test or by its own initial value would otherwise pass for one that the
// wiring had set.
TEST(ProgramWiringTest, StartUpWiringFillsEveryHookAndSettingsRecord) {
    ConfigRecord record;
    ConfigureApart(record);
    // `record` lives on this function's stack, so cfg must have its old value again before the
    // function returns, or it would point to a dead object.
    ConfigRecord* const saved = cfg;
    cfg = &record;
    // Slots() gives access to the live slots, so a variable of its own type would change along
    // with them when they are emptied. The type made by ValuesOf holds values instead, and the
    // assignment copies the present contents into it. Inside decltype nothing is called; only the
    // type is taken.
    const decltype(program_wiring_detail::ValuesOf(program_wiring_detail::Slots())) outer =
        program_wiring_detail::Slots();
    // Every slot empty, also those whose type brings a value of its own.
    std::apply([](auto&... slot) { ((slot = std::remove_reference_t<decltype(slot)>{}), ...); },
               program_wiring_detail::Slots());
    // Cleared by name as well, so that a text found here later can come only from the wiring and
    // not from an earlier configuration.
    line_model_charset.local_set = nullptr;

    // Names are collected instead of checked on the spot, so one run shows all the gaps, and the
    // three checks on the lists come after the globals have been put back.
    std::vector<std::string> empty, unfilled, cannot_fail;
    {
        // Creating this object does the wiring. The slots and records are read inside the block,
        // while it still exists, because they have to be seen as the wiring left them.
        ProgramWiring wired;
        for (const Slot& s : ProgramSlots())
            if (!s.set) empty.emplace_back(s.name);
        for (const Record& r : ProgramRecords(record)) {
            // The two questions are independent, so one record can land in both lists: `unfilled`
            // points to the wiring, `cannot_fail` to the values in ConfigureApart.
            if (!r.filled) unfilled.emplace_back(r.name);
            if (!r.can_fail) cannot_fail.emplace_back(r.name);
        }
        // The fatal exit is the program's, not the library's own.
        EXPECT_EQ(vhooks::error_exit, HookedErrorExit);
    }
    // Comes after the block has closed, so the saved values have the last word whatever the end of
    // `wired` does to the slots. The assignment goes through to the live hooks, not to a temporary
    // copy.
    program_wiring_detail::Slots() = outer;
    cfg = saved;
    // Puts each name on a line of its own; an empty list gives an empty text.
    auto listed = [](const std::vector<std::string>& v) {
        std::string names;
        for (const std::string& n : v) names += "\n  " + n;
        return names;
    };
    // An empty list is the passing case. A name printed here means that the hook was null after
    // wiring or, for the lock prompt, that it still held the library's default.
    EXPECT_TRUE(empty.empty()) << "left empty by WireEarly and WireProgram:" << listed(empty);
    EXPECT_TRUE(unfilled.empty()) << "not filled from the configuration:" << listed(unfilled);
    EXPECT_TRUE(cannot_fail.empty())
        << "the test's configuration leaves these as built in:" << listed(cannot_fail);
}

}  // namespace
