// The program's own wiring inside a test: WireEarly and WireProgram run as
// start-up runs them (the test sets up `cfg` first, as start-up has read the
// configuration by then). A test then replaces only the hooks it watches.
// Every slot the wiring fills is put back when the object goes, so that the
// next test of the process starts from what it sets up itself.
#pragma once

#include <tuple>

#include "app/address/address_book.h"
#include "app/address/nodelist_lookup.h"
#include "app/areas/area.h"
#include "app/areas/area_menus.h"
#include "app/areas/area_screen.h"
#include "app/config/language.h"
#include "app/editor/editor.h"
#include "app/packets/soup.h"
#include "app/reader/reader.h"
#include "app/reader/toggles.h"
#include "app/start/wiring.h"
#include "app/text/charsets.h"
#include "app/text/line_model.h"
#include "app/text/message_load.h"
#include "app/text/quotes.h"
#include "app/ui/exits.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "app/ui/sound_events.h"
#include "app/ui/waiting.h"
#include "app/write/compose.h"
#include "app/write/reply_commands.h"
#include "app/write/writer.h"
#include "arealists/reader_util.h"
#include "ftn/nodelist.h"
#include "lib/hooks.h"
#include "msgbase/header_lines.h"
#include "msgbase/pcboard/pcboard.h"
#include "winkit/help_viewer.h"
#include "winkit/keyboard.h"

namespace program_wiring_detail {

// Every hook variable and settings record the wiring writes.
inline auto Slots() {
    return std::tie(
        exit_hooks, shell_hooks, area_hooks, area_screen_hooks, compose_hooks, question_hooks,
        writer_menu_hooks, reader_services, reply_hooks, toggle_services, idle_hooks, kludge_hooks,
        line_model_charset, Xlat.soft_cr_is_break, vhooks::error_exit, vhooks::recorded_error_type,
        vhooks::wait_lock_retry, vhooks::driver_status, vhooks::add_line, vhooks::add_area_def,
        vhooks::area_origin_index, vhooks::show_size_warning_help, vhooks::show_msgbase_error_help,
        vhooks::offer_save_as_new, vhooks::foreign_cfg_file, vhooks::rewrite_path_prefix,
        vhooks::cfg_error, vhooks::cfg_address, vhooks::cfg_origin, vhooks::generated_fixed_ids,
        vhooks::link_pcb_conference, vhooks::cfg_username, vhooks::load_area_desc_file,
        vhooks::set_area_desc_by_echo_id, nodelist_damage_notice, language_notice,
        line_model_settings, decode_header_text, area_twit_mode, area_inet_address, writer_compose,
        area_quote_chars, screen_lang_text, own_program_marker, status_sound_poll, tune_player,
        soup_search_match, addressbook_notice, ask_really_exit, the_keyboard.idle_callback,
        the_keyboard.end_callback, the_keyboard.refused_callback, help_def.callback,
        NodeBrowserSettings, AddressbookSettingsStyle);
}

template <class... T>
std::tuple<T...> ValuesOf(std::tuple<T&...>);

}  // namespace program_wiring_detail

class ProgramWiring {
  public:
    ProgramWiring() : saved_(program_wiring_detail::Slots()) {
        WireEarly();
        WireProgram();
    }
    ~ProgramWiring() { program_wiring_detail::Slots() = saved_; }
    ProgramWiring(const ProgramWiring&) = delete;
    ProgramWiring& operator=(const ProgramWiring&) = delete;

  private:
    decltype(program_wiring_detail::ValuesOf(program_wiring_detail::Slots())) saved_;
};
