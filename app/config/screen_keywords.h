// Screen, keyboard, sound, utility, nodelist-flag, Internet and QWK settings
// of the configuration, and their keyword handlers (the QWK keywords fill the
// QWK configuration object, app/config/qwk_settings.h; the colour keywords the colour sets).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct CfgKeyword;

// A named sound event: the keyword hash of its name, whether it plays, and
// the sound specification as written.
struct SoundEvent {
    static constexpr std::size_t kSpecWidth = 264;
    std::uint16_t id = 0;
    std::uint32_t play = 0;
    std::string spec;
    template <class Io>
    void io(Io& io) {
        io(id)(play)(spec);
    }
};

// Bits of the external-utility options.
namespace UtilOpt {
inline constexpr std::uint32_t ScreenClear = 1, StartCursor = 4, ReadBack = 8, Pause = 16,
                               ErrorPause = 32, DeleteFile = 64, WithControl = 128;
inline constexpr std::uint32_t Default = 175;
}  // namespace UtilOpt

struct UtilityCommand {
    static constexpr std::size_t kCommandWidth = 255;
    std::uint32_t number = 0;
    std::uint32_t options = UtilOpt::Default;
    std::string command;
    template <class Io>
    void io(Io& io) {
        io(number)(options)(command);
    }
};

struct MailListEntry {
    static constexpr std::size_t kEchoIdWidth = 80, kTextWidth = 127;
    std::string echo_id;
    std::string list;        // list address, or the search specification
    std::string reply;       // reply address
    std::uint32_t kind = 0;  // 0 address form, 1 search form
    template <class Io>
    void io(Io& io) {
        io(echo_id)(list)(reply)(kind);
    }
};

// Bits of CfgScreen::personal_options.
namespace PersonalOpt {
// ListOnly: a personal-mail scan counts the mail and keeps no list of it.
inline constexpr std::int32_t StartupScan = 1, ListOnly = 2;
}  // namespace PersonalOpt

struct CfgScreen {
    static constexpr std::size_t kStyleSetWidth = 40;
    static constexpr std::size_t kStartKeysWidth = 79, kFlagNameWidth = 8, kEchoIdWidth = 80,
                                 kPathWidth = 259;
    static constexpr std::size_t kNodeFlagSlots = 16, kModemFlagSlots = 8;

    // Seconds without a key before the program leaves as if the exit key was
    // pressed; 0 never. "-T" replaces it for one run.
    std::int32_t timeout = 0;
    // CODEPAGE: the screen's code page (437, 850, 852, 866, ...); 0 leaves it
    // at 437. VIREON_CODEPAGE wins over it.
    std::int32_t codepage = 0;
    // Characters that must stand before an opening style marker and after a
    // closing one, and characters that may not stand inside styled text.
    std::string style_punct = std::string(" !?$%&()+,.:;<=>@[\\]^{|}~\"`\n\r\t");
    std::string style_stop;

    std::int32_t blanker_delay = 180;  // idle seconds; 0 never
    std::int32_t blanker_black = 0;    // 1 plain black, 0 with a moving notice
    std::int32_t screen_columns = 0;   // used when 80 or more
    std::int32_t screen_rows = 0;      // used when 10 or more
    std::int32_t palette_set = 0;      // a palette register was configured
    std::int32_t screen_mode = 0;      // rows, 4350, or a video mode shifted left 8
    std::int32_t key_read_mode = 1;    // 1 poll, 0 block
    std::string start_keys;
    std::int32_t status_right_end = 0;  // -1 nothing, 0 name and version, else help hint
    std::int32_t beep_personal = 1;
    std::int32_t personal_options = 0;
    std::vector<SoundEvent> sound_events = builtin_sound_events();
    std::string play;  // the area's sound specification
    std::uint32_t utility_options = UtilOpt::Default;
    std::vector<UtilityCommand> utilities;
    std::array<std::string, kNodeFlagSlots> node_flags{"Hub", "Host", "Region", "Zone", "CM,"};
    std::array<std::string, kModemFlagSlots> modem_flags;
    std::int32_t inet_msgid_form = 0;
    std::int32_t internet_to_line = 0;
    std::vector<MailListEntry> mail_lists;
    std::string soup_unknown_area;
    std::string soup_mail_area;
    std::string soup_out_dir;
    std::string soup_in_dir;
    std::string soup_subscriptions;
    std::string soup_after_command;
    std::string soup_log_file;

    template <class Io>
    void io(Io& io) {
        io(timeout);
        io(style_punct);
        io(style_stop);
        io(blanker_delay)(blanker_black)(screen_columns)(screen_rows)(palette_set)(screen_mode);
        io(key_read_mode)(start_keys)(status_right_end)(beep_personal)(personal_options);
        io(sound_events)(play)(utility_options)(utilities)(node_flags)(modem_flags);
        io(inet_msgid_form)(internet_to_line)(mail_lists);
        io(soup_unknown_area)(soup_mail_area)(soup_out_dir)(soup_in_dir)(soup_subscriptions);
        io(soup_after_command)(soup_log_file);
        io(codepage);
    }

    // The sound event of that id, or null.
    const SoundEvent* find_sound_event(std::uint16_t id) const;

  private:
    static std::vector<SoundEvent> builtin_sound_events();
};

std::span<const CfgKeyword> screen_keywords();

// Runs the SOUNDEVENT handler with the text (the built-in list goes through
// it too).
void CfgSoundEvent(std::string_view text);

// The utility options after the option words of a text ("-PAUSE /KEEPFILE");
// words that name no option are skipped.
std::uint32_t ApplyUtilityOptions(std::uint32_t options, std::string_view words);
