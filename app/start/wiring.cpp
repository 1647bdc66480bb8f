// The one place where the program's hooks, notices and settings records are
// installed (see docs/architecture.md, "Hooks").
#include "app/start/wiring.h"

#include <string>
#include <string_view>
#include <vector>

#include "app/address/address_book.h"
#include "app/address/nodelist_lookup.h"
#include "app/areas/area.h"
#include "app/areas/area_defs.h"
#include "app/areas/area_list.h"
#include "app/areas/area_menus.h"
#include "app/areas/area_screen.h"
#include "app/areas/area_settings.h"
#include "app/areas/mailer_files.h"
#include "app/config/compiled_cache.h"
#include "app/config/config_reader.h"
#include "app/config/globals.h"
#include "app/config/help_compiler.h"
#include "app/config/identity.h"
#include "app/config/language.h"
#include "app/config/run_state.h"
#include "app/config/switches.h"
#include "app/editor/editor.h"
#include "app/packets/qwk.h"
#include "app/packets/soup.h"
#include "app/reader/reader.h"
#include "app/reader/search.h"
#include "app/reader/toggles.h"
#include "app/reader/view.h"
#include "app/start/startup.h"
#include "app/text/charsets.h"
#include "app/text/control_lines.h"
#include "app/text/internet_headers.h"
#include "app/text/line_model.h"
#include "app/text/message_load.h"
#include "app/text/quotes.h"
#include "app/text/text_utils.h"
#include "app/tools/shell_utils.h"
#include "app/ui/exits.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "app/ui/sound_events.h"
#include "app/ui/waiting.h"
#include "app/write/attach_request.h"
#include "app/write/attribute_keys.h"
#include "app/write/compose.h"
#include "app/write/header_form.h"
#include "app/write/reply_commands.h"
#include "app/write/setting_picks.h"
#include "app/write/writer.h"
#include "arealists/reader_util.h"
#include "ftn/nodelist.h"
#include "lib/hooks.h"
#include "msgbase/header_lines.h"
#include "msgbase/message.h"
#include "msgbase/pcboard/pcboard.h"
#include "platform/pcp437.h"
#include "winkit/help_viewer.h"
#include "winkit/keyboard.h"
#include "winkit/menu.h"

namespace {

// --- before the configuration ----------------------------------------------------

// The library's fatal exit ends through the program's exit routines.
void InstallErrorExit() {
    vhooks::error_exit = HookedErrorExit;
    vhooks::recorded_error_type = [] { return ErrorType; };
    the_keyboard.end_callback = EndOnRequest;
}

// The exit clean-up's steps, from the areas to the screen.
void InstallExitHooks() {
    exit_hooks.config_present = [] { return cfg != nullptr; };
    exit_hooks.save_area_state = SaveAreaState;
    exit_hooks.msgbase_exit = MsgbaseExit;
    exit_hooks.free_config_tables = FreeConfigTables;
    exit_hooks.netmail_flag_file = NetFlagFileName;
    exit_hooks.echomail_flag_file = EchoFlagFileName;
    exit_hooks.restore_screen = RestoreScreen;
    exit_hooks.log_file_name = [] { return cfg ? cfg->paths.log_name : std::string(); };
    exit_hooks.editor_active = [] { return EditorActive; };
    exit_hooks.editor_file = ExternalEditFileName;
}

// Language texts reach the screen utilities; a bad language file is told.
void InstallLanguageHooks() {
    screen_lang_text = [](int slot) -> const char* {
        return slot >= 0 ? LanguageText(static_cast<std::size_t>(slot)) : nullptr;
    };
    language_notice = ShowLanguageNotice;
}

// --- once the configuration is read ------------------------------------------------

// The shell escape: the area's base released, the screen given back to the
// child and drawn again afterwards.
void InstallShellHooks() {
    shell_hooks.show_info = ShowInfoWindow;
    shell_hooks.suspend_area = SuspendAreaForChild;
    shell_hooks.resume_area = ResumeAreaAfterChild;
    shell_hooks.release_screen = ReleaseScreenForChild;
    shell_hooks.reclaim_screen = ReclaimScreenAfterChild;
    shell_hooks.wait_key = WaitKeyAfterChild;
    shell_hooks.shell_prompt_on = ShellPromptOn;
    shell_hooks.prompt_text = ShellPromptText;
}

// Sound: events of the exit, the areas and the area screen, the status
// line's closing of a finished sound file, and the beeper.
void InstallSoundHooks() {
    exit_hooks.play_tune = [](int tune) { PlayTune(tune); };
    exit_hooks.handle_event = HandleEventName;
    area_hooks.sound_event = [](const char* name) { HandleEventName(name); };
    area_screen_hooks.sound_event = [](const char* name) { HandleEventName(name); };
    status_sound_poll = [] { HandleEvent(SoundEv::CloseSound); };
    tune_player = RingBellForTune;
}

// Help: the window opens in quiet.
void InstallHelpHooks() {
    help_def.callback = HelpWindowOpened;
}

// The reader's services: beep, sound events, the next-area question, the
// main menu and the confirmation receipt.
void InstallReaderServices() {
    reader_services.error_beep = ErrorBeep;
    reader_services.handle_event = [](std::uint16_t id) { HandleEvent(id); };
    reader_services.ask_next_area = [] {
        vmenu menu;
        return AskNextArea(menu);
    };
    reader_services.main_menu = [] {
        vmenu menu;
        return ReadMainMenu(menu);
    };
}

// The reader's toggles: beep, the quit question, the read-only question.
void InstallToggleServices() {
    toggle_services.error_beep = ErrorBeep;
    toggle_services.ask_quit = [] {
        vmenu menu;
        return AskQuit(menu);
    };
    toggle_services.ask_write_read_only = [] {
        vmenu menu;
        return AskWriteReadOnly(menu);
    };
}

// The writing commands: the writer, its questions and the area picker.
void InstallWriterQuestions() {
    reply_hooks.make_msg = MakeMsg;
    reply_hooks.ask_write_read_only = [] {
        vmenu menu;
        return AskWriteReadOnly(menu);
    };
    reply_hooks.ask_change_msg = [](const char* warning) {
        vmenu menu;
        return AskChangeMsg(menu, warning);
    };
    reply_hooks.ask_honor_receipt = [] {
        vmenu menu;
        return AskHonorReceipt(menu);
    };
    reply_hooks.pick_area = [](const char* title, std::uint32_t& area_id) {
        return PickArea(title, 0, area_id, true);
    };
}

// Composing: the editor, the save menu, viewing the text from the menu.
void InstallComposeHooks() {
    writer_compose = ComposeText;
    compose_hooks.internal_editor = RunInternalEditor;
    compose_hooks.ask_save = [](MessageRecord& msg) {
        vmenu menu;
        return AskSaveMsg(menu, msg);
    };
    compose_hooks.view_message = [](MessageRecord&) { GetReaderCommand(0); };
    compose_hooks.confirm_crosspost = AskCrossPost;
    compose_hooks.notice = ShowLanguageNotice;
}

// A Squish message changed while another program removed it is offered
// to be saved as new, not saved as new unasked.
void InstallMsgbaseQuestions() {
    vhooks::offer_save_as_new = [](const char* echo_id, std::uint32_t msgno) {
        vmenu menu;
        return AskSaveAsNew(menu, echo_id, msgno) ? 1 : 0;
    };
}

// The idle routine's semaphore check.
void InstallIdleHooks() {
    idle_hooks.check_semaphores = CheckSemaphores;
}

// The area settings records and what the line model, the quote test, the
// twit filter and the writer read of them.
void InstallAreaSettingsHooks() {
    area_hooks.make_settings = MakeAreaSettings;
    area_hooks.free_settings = FreeAreaSettings;
    line_model_settings = CurrentLineModelSettings;
    area_twit_mode = CurrentTwitMode;
    area_inet_address = CurrentInetAddress;
    area_quote_chars = CurrentQuoteMarks;
}

// PCBoard conferences found by the driver join the area list.
void InstallPcbHooks() {
    vhooks::link_pcb_conference = [](std::uint32_t conference, std::string_view path) {
        Areas.LinkPcbConference(conference, path);
    };
}

// Lock retries ask the user; the status line ticks while keys are awaited.
void InstallScreenUtilHooks() {
    vhooks::wait_lock_retry = WaitLockRetry;
    the_keyboard.idle_callback = DrawStatusLine;
}

// The drivers' help screens and status texts.
void InstallAreaDriverHooks() {
    vhooks::show_size_warning_help = ShowSizeWarningHelp;
    vhooks::show_msgbase_error_help = ShowMsgbaseErrorHelp;
    vhooks::driver_status = SetDriverStatus;
}

// Scans and semaphores sort the area list.
void InstallAreaSortHooks() {
    area_hooks.sort_areas = [](std::string_view spec) {
        const std::string s(spec);
        Areas.Sort(s.c_str());
        return !Areas.sort_spec.empty();
    };
}

// The area selection screen, as the idle routine and the semaphores see it.
void InstallAreaScreenHooks() {
    idle_hooks.area_screen_running = AreaPickerRunning;
    idle_hooks.area_screen_redraw = RedrawAreaPicker;
    area_hooks.area_screen_running = AreaPickerRunning;
    area_hooks.area_screen_leave = LeaveAreaPicker;
    area_hooks.area_screen_rebuild = RebuildAreaPicker;
}

// The questions of the area screen and the lock-retry wait's exit question.
void InstallQuestionMenuHooks() {
    area_screen_hooks.ask_quit = [] {
        vmenu m;
        return AskQuit(m);
    };
    area_screen_hooks.ask_areas = AskAreasByTitle;
    ask_really_exit = [] {
        vmenu m;
        return AskReallyExit(m) ? 1 : 0;
    };
}

// The line model: dump lines, the own-program mark, control-line names.
void InstallLineModelHooks() {
    vhooks::add_line = [](LineRecord* after, const char* text) { return AddLine(after, text); };
    // The mark belongs to the message the reader shows; texts parsed while
    // writing, searching or exporting leave it alone.
    own_program_marker = [] {
        // A superscript two where the screen's page has one (437, 850), else a
        // small square, which every page has: never a letter of the page.
        int mark = platform::unicode_to_screen(U'\u00B2');
        if (mark < 0) mark = platform::drawing_to_screen(0xFE);
        return reader.msg && reader.msg->own_program && mark > 0 ? static_cast<char>(mark) : ' ';
    };
    kludge_hooks.area_by_echo_id = FindEchoId;
    kludge_hooks.extra_names = []() -> const std::vector<std::string>* {
        return cfg ? &cfg->editor_kw.kludge_names : nullptr;
    };
}

// Character-set translation and escapes for the line model.
void InstallCharsetHooks() {
    Xlat.soft_cr_is_break = !(cfg && cfg->switches[Sw::ShowSoftCr]);
    line_model_charset.load_table = [](MessageRecord&, const char* from, const char* to) {
        return LoadCharsetTable(from ? from : "", to ? to : "");
    };
    line_model_charset.charset_line = CharsetLine;
    line_model_charset.translate = [](const unsigned char* p, std::size_t n, char* out,
                                      std::size_t& used) -> int {
        used = 1;
        if (!Xlat.current) {
            out[0] = static_cast<char>(p[0]);
            return 1;
        }
        return XlatChar(*Xlat.current, p, n, out, used);
    };
    line_model_charset.escape = [](int scheme, unsigned char a, unsigned char b, char* out) {
        const EscapeTable* e = Xlat.escape(static_cast<EscapeScheme>(scheme));
        return e ? e->lookup(a, b, out) : -2;
    };
    line_model_charset.local_set = LocalSet();
}

// Internet headers in the control-line lookup; encoded names decoded.
void InstallInternetHooks() {
    kludge_hooks.rfc_header = HandleRfcHeader;
    decode_header_text = [](char* text, std::size_t room, std::uint32_t level) {
        const std::string src(text);
        DecodeHeaderText(text, room, src, level);
    };
}

// ROT13 in the reader's toggle and the writer's menu.
void InstallTextHooks() {
    toggle_services.rot13 = Rot13Msg;
    writer_menu_hooks.rot13 = Rot13Msg;
}

// The confirmation receipt of a message asking for one.
void InstallReplyHooks() {
    reader_services.make_receipt = MakeConfirmationReceipt;
}

// The attribute editor in the reader and the writer.
void InstallAttrHooks() {
    toggle_services.change_attrs = ChangeAttrs;
    toggle_services.rebuild_text = RebuildAttrEditText;
    writer_menu_hooks.change_attrs = ChangeAttrs;
}

// The tagline, origin, template and import character-set pick lists.
void InstallPickListHooks() {
    writer_menu_hooks.change_tagline = [] { return ChangeTagline() != 0; };
    writer_menu_hooks.change_origin = [] { return ChangeOrigin() != 0; };
    writer_menu_hooks.change_template = ChangeTemplate;
    question_hooks.pick_import_charset = ChangeXlatImport;
}

// The header form over the header view shows the message being written.
void InstallHeaderEditorHooks() {
    writer_menu_hooks.repaint_header = [](MessageRecord& msg) {
        header_view.use(CurrentArea, &msg);
        header_view.paint();
    };
    writer_menu_hooks.edit_header = [](MessageRecord& msg, int writer_mode) {
        header_view.use(CurrentArea, &msg);
        return EditMsgHeader(writer_mode, header_view) == 0;
    };
}

// A damaged nodelist index is told to the user and the log.
void InstallNodelistHooks() {
    nodelist_damage_notice = ShowNodelistDamage;
}

// The area screen's shell and netmail-semaphore keys.
void InstallUtilityHooks() {
    area_screen_hooks.shell_escape = [] { DosShell(); };
    area_screen_hooks.touch_netmail = [] { TouchNetmailSemaphore(true); };
}

// QWK import and export for the semaphores.
void InstallQwkHooks() {
    area_hooks.import_qwk = ImportQwk;
    area_hooks.export_qwk = ExportQwk;
}

// SOUP import and export for the semaphores.
void InstallSoupHooks() {
    area_hooks.import_soup = ImportSoup;
    area_hooks.export_soup = ExportSoup;
}

// The packet imports route mail by the search rules.
void InstallSearchHooks() {
    soup_search_match = MatchesHeaderSearch;
}

}  // namespace

void WireAreaImporter() {
    vhooks::add_area_def = AddAreaDef;
    vhooks::area_origin_index = [](AreaDef& def, std::string_view text) {
        return def.SetOriginIndex(text);
    };
    vhooks::foreign_cfg_file = AddForeignCfgFile;
    vhooks::rewrite_path_prefix = RewritePathPrefix;
    vhooks::cfg_address = [](std::string_view text) { CfgAddress(text); };
    vhooks::cfg_origin = [](std::string_view text) { CfgOrigin(text); };
    vhooks::generated_fixed_ids = [] { return cfg && cfg->areas.area_id_scheme != 0; };
    vhooks::cfg_username = CfgUsername;
    vhooks::load_area_desc_file = LoadAreaDescFile;
    vhooks::set_area_desc_by_echo_id = SetAreaDescByEchoId;
    // The importer's messages name the AREAFILE line they came from.
    vhooks::cfg_error = [](std::string_view text) {
        if (CfgParse.file.empty()) return CfgError(text);
        CfgError(CfgParse.file + ": line " + std::to_string(CfgParse.line) + ": " +
                 std::string(text));
    };
}

void WireEarly() {
    InstallErrorExit();
    InstallExitHooks();
    InstallLanguageHooks();
    WireAreaImporter();
}

void WireProgram() {
    InstallShellHooks();
    InstallSoundHooks();
    InstallHelpHooks();
    InstallReaderServices();
    InstallToggleServices();
    InstallWriterQuestions();
    InstallComposeHooks();
    InstallMsgbaseQuestions();
    InstallIdleHooks();
    InstallPcbHooks();
    InstallScreenUtilHooks();
    InstallAreaDriverHooks();
    InstallAreaSortHooks();
    InstallAreaScreenHooks();
    InstallQuestionMenuHooks();
    InstallAreaSettingsHooks();
    InstallLineModelHooks();
    InstallCharsetHooks();
    InstallInternetHooks();
    InstallTextHooks();
    InstallReplyHooks();
    InstallAttrHooks();
    InstallPickListHooks();
    InstallHeaderEditorHooks();
    InstallNodelistHooks();
    InstallUtilityHooks();
    InstallQwkHooks();
    InstallSoupHooks();
    InstallSearchHooks();

    // The writer's save and editing menus: body repaint, new origin, file list, save tools.
    InstallWriterMenuHooks();

    // The node browser and the address book: list settings from the configuration, book notice.
    NodeBrowserSettings = ConfiguredNodeBrowserStyle();
    AddressbookSettingsStyle = ConfiguredAddressbookStyle();
    InstallAddressbookHooks();

    // Recovery: an end from inside the editor (a signal, a fatal error) keeps its text.
    exit_hooks.keep_editor_text = EditKeepForRecovery;

    // Refused keys: a typed character the screen cannot show is told on the status line.
    the_keyboard.refused_callback = TellRefusedCharacter;
}
