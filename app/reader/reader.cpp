// The message reader: main screen, loop and command table.
#include "app/reader/reader.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "app/address/address_book.h"
#include "app/address/nodelist_lookup.h"
#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "app/areas/area_menus.h"
#include "app/areas/area_screen.h"
#include "app/areas/area_settings.h"
#include "app/areas/area_sort.h"
#include "app/areas/mailer_files.h"
#include "app/config/globals.h"
#include "app/config/keys.h"
#include "app/config/language.h"
#include "app/config/run_state.h"
#include "app/reader/find.h"
#include "app/reader/lister.h"
#include "app/reader/marks.h"
#include "app/reader/navigation.h"
#include "app/reader/search.h"
#include "app/reader/threads.h"
#include "app/reader/toggles.h"
#include "app/reader/view.h"
#include "app/text/line_model.h"
#include "app/text/message_load.h"
#include "app/text/quotes.h"
#include "app/tools/delete_copy_move.h"
#include "app/tools/shell_utils.h"
#include "app/tools/write_out.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "app/ui/sound_events.h"
#include "app/ui/startup_state.h"
#include "app/ui/waiting.h"
#include "app/write/attach_request.h"
#include "app/write/reply_commands.h"
#include "app/write/setting_picks.h"
#include "lib/log.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "winkit/help_viewer.h"
#include "winkit/key_wait.h"
#include "winkit/keyboard.h"
#include "winkit/menu.h"
#include "winkit/window.h"
#include "winkit/window_out.h"

// The commands steer the loops through this shared state. MsgReader prepares the areas and views,
// AreaLoop opens the current area, MessageLoop loads the message at its last-read position, and
// RunCycle shows it and dispatches one command. Setting redisplay repeats RunCycle without loading
// again, area_changed ends the message loop of the area, and leave ends the reader. The msg member
// points to a record owned by MsgReader and is set back to null when that returns.
ReaderState reader;
ReaderServices reader_services;

namespace {

using w0 = ftn_attr::w0;
using w1 = ftn_attr::w1;

bool Switch(std::size_t index) {
    return cfg && cfg->switches[index] != 0;
}

}  // namespace

// A handler set in reader_services takes the place of the program's own one.
void RaiseReaderEvent(std::uint16_t id) {
    if (reader_services.handle_event)
        reader_services.handle_event(id);
    else
        HandleEvent(id);
}

// A margin of 0, below 0 or wider than the screen means the full width. The scroll bar takes one
// column: 80 columns, no margin and the bar switched on give 79. The result is at least 1.
int ReaderTextWidth() {
    int w = cfg ? cfg->reader.margin : 0;
    if (w <= 0 || w > platform::screen_cols()) w = platform::screen_cols();
    if (cfg && cfg->switches[Sw::ReaderScrollBar]) --w;
    return w < 1 ? 1 : w;
}

namespace {

void ErrorBeepNow() {
    if (reader_services.error_beep)
        reader_services.error_beep();
    else
        ErrorBeep();
}

bool Quitting() {
    return the_keyboard.quit_request != 0;
}

void RunMainMenu() {
    int r = -1;
    if (reader_services.main_menu) {
        r = reader_services.main_menu();
    } else {
        vmenu menu;
        r = ReadMainMenu(menu);
    }
    // The menu's results 1 and -1 carry no command. Others are queued as a key, so the chosen
    // command passes through the normal dispatch in the next cycle.
    if (r != 1 && r != -1) kbd_stuff_key(static_cast<vkey>(r));
}

void RunRenumber() {
    // After success redisplay stays 0, so the message loop loads the message afresh with its new
    // numbering; without a renumbering the loaded one is still good.
    if (!RenumberArea()) reader.redisplay = 1;
}

void RunStopSound() {
    RaiseReaderEvent(ReaderEvent::StopSound);
}

using namespace ReaderCmd;

// Every command of the reader set. A null routine: the tool is not part of
// the program yet.
constexpr ReaderCommandEntry kCommands[] = {
    {AddressbookAdd, "ReadAddressbookAdd", ReadAddressbookAdd},
    {AskExit, "ReadAskExit", ReadAskExit},
    {ReaderCmd::ChangeAka, "ReadChangeAka", ReadChangeAka},
    {ChangeAttrs, "ReadChangeAttrs", ReadChangeAttrs},
    {ChangeMsg, "ReadChangeMsg", ReadChangeMsg},
    {ReaderCmd::ChangeOrigin, "ReadChangeOrigin", ReadChangeOrigin},
    {ReaderCmd::ChangeTagline, "ReadChangeTagline", ReadChangeTagline},
    {ReaderCmd::ChangeTemplate, "ReadChangeTemplate", ReadChangeTemplate},
    {ReaderCmd::ChangeUsername, "ReadChangeUsername", ReadChangeUsername},
    {ReaderCmd::ChangeXlatImport, "ReadChangeXlatImport", ReadChangeXlatImport},
    {CommentReply, "ReadCommentReply", ReadCommentReply},
    {CopyMoveForward, "ReadCopyMoveForward", ReadCopyMoveForward},
    {DecreaseMargin, "ReadDecreaseMargin", ReadDecreaseMargin},
    {ReaderCmd::DeleteMsg, "ReadDeleteMsg", ReadDeleteMsg},
    {ReaderCmd::DosShell, "ReadDosShell", ReadDosShell},
    {NoOp, "ReadNoOp", ReadNoOp},
    {Renumber, "ReadRenumber", RunRenumber},
    {ReaderCmd::FileRequest, "ReadFileRequest", ReadFileRequest},
    {FindAll, "ReadFindAll", ReadFindAll},
    {FindHeader, "ReadFindHeader", ReadFindHeader},
    {GotoBookmark, "ReadGotoBookmark", ReadGotoBookmark},
    {GotoFirstMsg, "ReadGotoFirstMsg", ReadGotoFirstMsg},
    {GotoLastMsg, "ReadGotoLastMsg", ReadGotoLastMsg},
    {GotoMsgno, "ReadGotoMsgno", ReadGotoMsgno},
    {GotoNextArea, "ReadGotoNextArea", ReadGotoNextArea},
    {GotoNextMsg, "ReadGotoNextMsg", ReadGotoNextMsg},
    {GotoNextUnread, "ReadGotoNextUnread", ReadGotoNextUnread},
    {GotoPrevArea, "ReadGotoPrevArea", ReadGotoPrevArea},
    {GotoPrevMsg, "ReadGotoPrevMsg", ReadGotoPrevMsg},
    {GotoPrevUnread, "ReadGotoPrevUnread", ReadGotoPrevUnread},
    {GotoReplies, "ReadGotoReplies", ReadGotoReplies},
    {GotoReply, "ReadGotoReply", ReadGotoReply},
    {GotoReplyNext, "ReadGotoReplyNext", ReadGotoReplyNext},
    {GotoReplyTo, "ReadGotoReplyTo", ReadGotoReplyTo},
    {IncreaseMargin, "ReadIncreaseMargin", ReadIncreaseMargin},
    {LookupDest, "ReadLookupDest", ReadLookupDest},
    {LookupOrig, "ReadLookupOrig", ReadLookupOrig},
    {MainMenu, "ReadMainMenu", RunMainMenu},
    {ReaderCmd::MakeUserlist, "ReadMakeUserlist", ReadMakeUserlist},
    {ReaderCmd::MarkMsgs, "ReadMarkMsgs", ReadMarkMsgs},
    {MsgList, "ReadMsgList", ReadMsgList},
    {ReaderCmd::MakePathreport, "ReadMakePathreport", ReadMakePathreport},
    {OtherAreaCommentReply, "ReadOtherAreaCommentReply", ReadOtherAreaCommentReply},
    {OtherAreaQuoteReply, "ReadOtherAreaQuoteReply", ReadOtherAreaQuoteReply},
    {Continue, "ReadContinue", ReadGotoNextMsg},
    {BodyBottom, "ReadBodyBottom", ReadNoOp},
    {BodyTop, "ReadBodyTop", ReadNoOp},
    {BodyLineDown, "ReadBodyLineDown", ReadNoOp},
    {BodyLineUp, "ReadBodyLineUp", ReadNoOp},
    {BodyPageDown, "ReadBodyPageDown", ReadNoOp},
    {BodyPageUp, "ReadBodyPageUp", ReadNoOp},
    {NewArea, "ReadNewArea", ReadNewArea},
    {EnterMsg, "ReadEnterMsg", ReadEnterMsg},
    {QuitNow, "ReadQuitNow", ReadQuitNow},
    {WriteQuotebuf, "ReadWriteQuotebuf", ReadWriteQuotebuf},
    {QuoteReply, "ReadQuoteReply", ReadQuoteReply},
    {Reply, "ReadReply", ReadReply},
    {SearchManager, "ReadSearchManager", ReadSearchManager},
    {StopSound, "ReadStopSound", RunStopSound},
    {ThreadList, "ReadThreadList", ReadThreadList},
    {ToggleBookmark, "ReadToggleBookmark", ReadToggleBookmark},
    {ToggleHexdump, "ReadToggleHexdump", ReadToggleHexdump},
    {ToggleHidden, "ReadToggleHidden", ReadToggleHidden},
    {ToggleHiddenKludges, "ReadToggleHiddenKludges", ReadToggleHiddenKludges},
    {ToggleKludges, "ReadToggleKludges", ReadToggleKludges},
    {ToggleMark, "ReadToggleMark", ReadToggleMark},
    {ToggleMarkedRead, "ReadToggleMarkedRead", ReadToggleMarkedRead},
    {ToggleScrollBar, "ReadToggleScrollBar", ReadToggleScrollBar},
    {ToggleQuotes, "ReadToggleQuotes", ReadToggleQuotes},
    {ToggleRealMsgno, "ReadToggleRealMsgno", ReadToggleRealMsgno},
    {ToggleRot13, "ReadToggleRot13", ReadToggleRot13},
    {ToggleStyles, "ReadToggleStyles", ReadToggleStyles},
    {ToggleTwits, "ReadToggleTwits", ReadToggleTwits},
    {ReaderCmd::TouchNetmailSemaphore, "ReadTouchNetmailSemaphore", ReadTouchNetmailSemaphore},
    {ReaderCmd::TouchSemaphore, "ReadTouchSemaphore", ReadTouchSemaphore},
    {Addressbook, "ReadAddressbook", ReadAddressbook},
    {ReaderCmd::UUDecode, "ReadUUDecode", ReadUUDecode},
    {ReaderCmd::WriteMsgs, "ReadWriteMsgs", ReadWriteMsgs},
    {Ignore, "ReadIgnore", ReadIgnore},
};

// External utilities 1 to 24 share one entry.
constexpr ReaderCommandEntry kExternUtil = {ExternUtil01, "ReadExternUtil", ReadExternUtil};

// True when no key can ever come: no terminal and nothing typed or stuffed.
bool NoKeyCanCome() {
    // An open terminal or a queued key settles it at once. The key peeked at below is not used,
    // only whether there was one.
    if (platform::term_in_is_open() || kbd_has_stuffed()) return false;
    platform::term_key k;
    return !platform::term_in_peek_key(k);
}

// A language text used as a printf format, when its conversions agree with
// those of its built-in text; otherwise the built-in text.
const char* CheckedFormat(std::size_t slot) {
    // The callers give snprintf fixed arguments, so a translated text with other conversions would
    // make it read them wrongly. A slot beyond the built-in texts gives an empty format.
    const char* text = LanguageText(slot);
    if (text && LanguageFormatAgrees(slot, text)) return text;
    const auto defaults = LanguageDefaults();
    return slot < defaults.size() ? defaults[slot].text : "";
}

// The first source with something to say wins: the hook, then the area's settings unless their
// value is 0, then the general setting. Without a configuration twits are displayed.
int AreaTwitMode(const Area& area) {
    if (area_twit_mode) return area_twit_mode();
    if (area.settings && area.settings->twit_action) return area.settings->twit_action;
    return cfg ? cfg->reader.twit_action : TWIT_DISPLAY;
}

// Follows the same rules as ReaderTextWidth; change both together, or text is wrapped to another
// width than the one reported.
int WrapWidth() {
    int w = cfg ? cfg->reader.margin : 0;
    if (w <= 0 || w > platform::screen_cols()) w = platform::screen_cols();
    if (Switch(Sw::ReaderScrollBar)) --w;
    return w < 1 ? 1 : w;
}

bool HexOn(const Area& area) {
    return (area.cfg().attr.word[1] & w1::HEX) != 0;
}

// Reads the screen size anew on each call, so ReopenViews can use it after a change of size.
void OpenViews() {
    const int rows = platform::screen_rows(), cols = platform::screen_cols();
    constexpr int H = ColourSetNo::Header, B = ColourSetNo::Body;
    header_view.row = 0;
    header_view.col = 0;
    header_view.width = cols;
    header_view.height = 6;
    header_view.box_type = 5;
    header_view.border_colour = ColourSlot(H, 2);
    header_view.window_colour = ColourSlot(H, 1);
    header_view.title_colour = ColourSlot(H, 3);
    header_view.highlight_colour = ColourSlot(H, 5);
    header_view.sender_colour = ColourSlot(H, 10);
    header_view.addressee_colour = ColourSlot(H, 9);
    header_view.subject_colour = ColourSlot(H, 4);
    header_view.highlight_local = Switch(Sw::LocalIsMine) ? 1 : 0;
    body_view.row = 6;
    body_view.col = 0;
    body_view.width = cols;
    // The header covers rows 0 to 5 and the bottom row stays free of the views: on 25 rows the
    // body gets 18, rows 6 to 23. A very low screen still gets a body of one row.
    body_view.height = rows - 7 > 1 ? rows - 7 : 1;
    body_view.box_type = 5;
    body_view.border_colour = ColourSlot(B, 2);
    body_view.window_colour = ColourSlot(B, 1);
    body_view.scrollbar_colour = ColourSlot(B, 12);
    body_view.highlight_colour = ColourSlot(B, 5);
    header_view.open();
    body_view.open();
}

// The body of a blanked, skipped or killed twit message: its notice only.
void PaintTwitNotice(int twit) {
    if (!body_view.is_open()) return;
    // Clearing and printing work on the active window, so the body must be selected first.
    if (body_view.window() > 0 && win_active_handle() != body_view.window())
        win_select(body_view.window());
    win_clear(body_view.window_colour);
    // Skipped (3) and killed (5) messages have notices of their own; other twits share the third
    // text.
    const int slot = twit == 3 ? 289 : twit == 5 ? 290 : 178;
    int colour = cfg ? cfg->colours.colour_sets[ColourSetNo::Body][1] : -1;
    // A negative colour means none is set, and the window's colour is used.
    if (colour < 0) colour = body_view.window_colour;
    win_print(1, 0, colour, LanguageText(static_cast<std::size_t>(slot)));
}

void RaiseMessageSounds(const MessageRecord& msg) {
    // The count is set back to 0 once handled, so showing the same message again does not repeat
    // the sound. In mode 2 a count of 1 is enough; in mode 1 it takes at least 2. The sound for a
    // message from you is considered only when the count was 0.
    if (ToYouCount != 0) {
        const int mode = cfg ? cfg->screen.beep_personal : 1;
        if (mode == 2 || (ToYouCount > 1 && mode == 1)) RaiseReaderEvent(ReaderEvent::MsgToYou);
        ToYouCount = 0;
    } else if (msg.attr.word[1] & w1::FMU) {
        RaiseReaderEvent(ReaderEvent::MsgFromYou);
    }
    if ((msg.attr.word[0] & w0::LOC) && Switch(Sw::SoundLocalMsg))
        RaiseReaderEvent(ReaderEvent::MsgIsLocal);
}

// Re-queues the last move past a skipped twit message.
void QueueTwitSkip(const MessageRecord& msg) {
    // Keys already waiting take precedence over the automatic move.
    if (kbd_has_stuffed()) return;
    const Area& a = *CurrentArea;
    const std::uint32_t pos = a.lastread_index(), count = a.msgno_list.count();
    // The end depends on the direction: the last position going forward, position 1 or 0 going
    // backward.
    const bool at_end = reader.direction > 0 ? pos >= count : pos <= 1;
    const bool reply_to_present = msg.replyto && a.msgno_list.position_of(msg.replyto);
    const std::uint16_t c = reader.twit_skipper.NextCommand(
        msg, reader.direction, reader.prev_command, at_end, reply_to_present);
    if (reader.twit_skipper.beep) ErrorBeepNow();
    // With 0 nothing is queued, and the reader waits for a key on the skipped message.
    if (c) kbd_stuff_key(c);
}

// Removes a killed twit message; the reader goes on with the message the
// deletion made current. False when the base kept it.
bool KillTwit(MessageRecord& msg) {
    // The deletion loads another message into the same record, so the old number is kept for
    // comparison. Success needs both a good result and a changed number.
    const std::uint32_t no = msg.msgno;
    return TwitDeleteMsg(msg) && msg.msgno != no;
}

// The change of screen size the views were last opened for.
int ViewsLayout = 0;

// New views at the screen's present size; the message is wrapped again when
// the wrap width changed with it.
void ReopenViews() {
    header_view.close();
    body_view.close();
    OpenViews();
    // Noted at once, or RunCycle would take the views for outdated and open them a second time.
    ViewsLayout = ScreenLayoutGeneration;
    MessageRecord& msg = *reader.msg;
    const int width = WrapWidth();
    // The names were translated when the message was read: only the lines change.
    if (msg.wrap_width > 0 && msg.wrap_width != width)
        TextToLines(msg, width, 0, false, msg.split_ends ? LineTexts::borrow : LineTexts::copy);
}

// The running screen's answer to a change of size: the message shown again.
void RelayoutReader() {
    // A change of size can come while no message or area is set or the views are closed; then
    // there is nothing to show again.
    if (!reader.msg || !CurrentArea || !header_view.is_open()) return;
    // Taken before the views are closed, so that the body can start at the same line afterwards.
    const int first = body_view.first_line();
    ReopenViews();
    header_view.use(CurrentArea, reader.msg);
    header_view.paint();
    body_view.use(CurrentArea, reader.msg, first);
    // Above 1 the text is hidden, and a change of size must not reveal it.
    if (reader.twit > 1)
        PaintTwitNotice(reader.twit);
    else
        body_view.paint();
    SetStatusLine(ReaderStatusText());
}

// One showing of the loaded message, its command read and dispatched.
void RunCycle(bool& timesread_done) {
    // The size changed while another screen covered the views.
    if (ViewsLayout != ScreenLayoutGeneration) ReopenViews();
    MessageRecord& msg = *reader.msg;
    Area& area = *CurrentArea;
    header_view.use(&area, &msg);
    header_view.paint();
    SetStatusLine(ReaderStatusText());
    // Both are cleared before the command runs, so after the cycle they tell what this command
    // asked for.
    reader.area_changed = 0;
    reader.redisplay = 0;
    // Derived again from the message number, because the list may have changed since loading and
    // the old position could belong to another message. In an empty area the number is 0 and so is
    // the position.
    area.lastread_index() = msg.msgno ? area.msgno_list.position_of(msg.msgno) : 0;
    area.UpdateUnread();

    bool by_addressee = false, by_subject = false;
    int twit = CheckTwit(msg, by_addressee, by_subject);
    // A read-only area keeps its messages: a twit there is blanked, never killed.
    if (twit == TWIT_KILL && (area.cfg().attr.word[1] & w1::RO)) twit = TWIT_BLANK;
    reader.twit = twit;
    if (twit != 0) RaiseReaderEvent(ReaderEvent::Twit);
    // Any message that is not skipped ends the run of skips that the skipper keeps track of.
    if (twit == 3)
        QueueTwitSkip(msg);
    else
        reader.twit_skipper.Reset();

    // The kept scroll position lets a message shown again open at the lines last seen.
    body_view.use(&area, &msg, reader.scroll_top);
    if (twit > 1)
        PaintTwitNotice(twit);
    else
        body_view.paint();
    RaiseMessageSounds(msg);

    // Counts a reading once per loaded message, however often it is shown again, and only if it
    // had not been read before. A hex dump does not count.
    if (!timesread_done && area.msgno_list.count() && Switch(Sw::TimesRead) &&
        msg.timesread_before == 0 && msg.msgno && !HexOn(area)) {
        area.UpdateTimesRead(msg);
        timesread_done = true;
    }

    std::uint16_t command = 0;
    // A skipped twit takes a bare key, normally the queued move, without the scrolling that
    // GetReaderCommand does.
    if (twit == 3) {
        command = GetReaderKey();
    } else if (twit == 5) {
        // The record now holds another message. Returning with redisplay 0 makes MessageLoop load
        // it fully before it is shown.
        if (KillTwit(msg)) {
            reader.redisplay = 0;
            return;
        }
        // Kept by the base: shown blanked, or the reader would try again for ever.
        reader.twit = TWIT_BLANK;
        PaintTwitNotice(TWIT_BLANK);
        command = GetReaderCommand(TWIT_BLANK);
    } else {
        command = GetReaderCommand(twit);
    }
    // Saved before the command runs, since that may open other screens or ask for the message to
    // be shown again.
    reader.scroll_top = body_view.first_line();
    // Handled after the user has seen the message and given a command. The flag is cleared even
    // when no service is set, so the request does not carry over to the next message.
    if (ReceiptPending) {
        if (reader_services.make_receipt) reader_services.make_receipt(msg);
        ReceiptPending = false;
    }
    // ReadGotoMsgno takes the typed digit from last_command; prev_command tells the twit skipper
    // how the reader came to the next message.
    reader.last_command = command;
    reader.prev_command = command;
    DispatchReaderCommand(command);
}

// The outer loop loads a message and the inner one shows it until a command no longer asks for a
// redisplay. The inner loop also ends when a command made another area current, so that its
// message is loaded and the reference to the old area is dropped.
void MessageLoop() {
    do {
        Area& area = *CurrentArea;
        help_set_category(3000);
        // A new message starts at its top; in a hex dump the place is kept from one message to the
        // next.
        if (!HexOn(area)) reader.scroll_top = 0;
        // Position 0 names no message, so a non-empty area starts with its first one.
        if (area.msgno_list.count() && area.lastread_index() == 0) area.lastread_index() = 1;
        LoadMessage(*reader.msg, WrapWidth());
        bool timesread_done = false;
        do {
            RunCycle(timesread_done);
        } while (reader.redisplay && !Quitting() && CurrentArea == &area);
    } while (!Quitting() && !reader.area_changed && CurrentArea);
}

// One round per area: open it, choose the starting position, read, close. ChangeArea has already
// made the next area current when the message loop ends.
void AreaLoop() {
    do {
        // The read modes follow lists that belong to one area and must not last into the next.
        reader.marked_read = reader.personal_read = 0;
        reader.direction = +1;
        // The record is used again for the next area, where the old number could belong to a
        // different message.
        reader.msg->msgno = 0;
        // A template picked with Ctrl-T is for the area it was picked in.
        if (cfg) cfg->editor_kw.template_current = 0;
        Areas.SetCurrentById(CurrentAreaId);
        if (!CurrentArea) break;
        reader.home_area_id = CurrentAreaId;
        Area& area = *CurrentArea;
        area.Open();
        ApplyGroupSettings(area, 0);
        if (area.settings && !area.settings->sound.empty()) {
            SoundSpec spec;
            ParseSoundSpec(spec, area.settings->sound);
            PlaySound(spec);
        }

        // Personal mail is read first. The bookmark is set before the toggle, because the toggle
        // may move to a personal message and the bookmark keeps the way back. The mode must be off
        // beforehand for the toggle to switch it on.
        if (!area.pm_list.empty()) {
            area.bookmark = area.msgno_list.at(area.lastread_index());
            reader.personal_read = 0;
            ReadToggleMarkedRead();
        } else {
            // The last-read message is normally known, so reading starts one further: with
            // position 7 of 10 and the switch on, at 8. At the last message the step does nothing.
            // Position 0 is stepped from regardless of the switch.
            if (Switch(Sw::ReadFirstUnread) || area.lastread_index() == 0) StepMsgIndex(+1);
            area.bookmark = area.msgno_list.at(area.lastread_index());
        }
        reader.area_changed = 0;
        MessageLoop();
        // ChangeArea closes the area it leaves, so this is for the other ways out of the message
        // loop.
        if (CurrentArea && CurrentArea->is_open()) CurrentArea->Close();
    } while (!reader.leave && !Quitting());
}

}  // namespace

// The common answer of commands that cannot do their work: a beep, and the loaded message shown
// again without reading it from the base.
void ReaderCannotAct() {
    ErrorBeepNow();
    reader.redisplay = 1;
}

// Null for an unknown id, which RunReaderCommand then tries as a key macro. The range of utilities
// is tested first because those ids share an entry outside the table.
const ReaderCommandEntry* FindReaderCommand(std::uint16_t id) {
    if (id >= ExternUtil01 && id <= ExternUtil24) return &kExternUtil;
    for (const ReaderCommandEntry& e : kCommands)
        if (e.id == id) return &e;
    return nullptr;
}

// Returns either a command or, for a key bound to none, the key itself in lower case. Digits and
// macro keys reach the dispatcher this way.
std::uint16_t GetReaderKey() {
    for (;;) {
        // Asked again before each wait, as the terminal may have gone in the meantime.
        if (NoKeyCanCome()) {
            // Nothing will ever be typed: leave rather than wait for ever.
            the_keyboard.quit_request = 1;
            return QuitNow;
        }
        const vkey k = kbd_get_key(1);
        // An idle tick is no key: the idle work is done and the wait goes on.
        if (k == kKeyIdleTick) {
            KeyWaitIdle(QuitNow);
            continue;
        }
        // Values from here up are commands already, such as those queued by the menu or the twit
        // skipper, and are not looked up in the key set.
        if (k >= 0xFE80) return k;
        const vkey lower = key_to_lower(k);
        const std::uint16_t command = KeySetCommand(lower, KeySet::Reader);
        // Esc in a hex dump goes back from the dump to the message, not out of the area.
        constexpr vkey kKeyEscape = 0x011B;
        if (k == kKeyEscape && command == NewArea && CurrentArea && HexOn(*CurrentArea))
            return ToggleHexdump;
        return command ? command : lower;
    }
}

// Scrolling is done here and does not end the wait; other commands are returned. A hidden twit
// ignores line and page moves until top or bottom reveals its text.
std::uint16_t GetReaderCommand(int twit) {
    for (;;) {
        const std::uint16_t c = GetReaderKey();
        bool consumed = true;
        switch (c) {
            case Continue:
                // Pages on while there is more text. At the end, or on a hidden twit, the command
                // is returned, and the table sends it to the next message.
                consumed = twit <= 1 && body_view.more() != 0;
                break;
            case BodyBottom:
                body_view.bottom();
                // The text now stands in place of the notice, so the message counts as visible and
                // can be scrolled.
                twit = 0;
                break;
            case BodyTop:
                // The argument tells the view when a twit notice stands where the text should be.
                body_view.top(twit > 1 ? 1 : 0);
                twit = 0;
                break;
            case BodyLineDown:
                if (twit <= 1) body_view.line_down();
                break;
            case BodyLineUp:
                if (twit <= 1) body_view.line_up();
                break;
            case BodyPageDown:
                if (twit <= 1) body_view.page_down();
                break;
            case BodyPageUp:
                if (twit <= 1) body_view.page_up();
                break;
            default:
                consumed = false;
        }
        // Stored after each key, so that a change of screen size paints the text rather than the
        // notice once it was revealed.
        reader.twit = twit;
        DrawStatusLine();
        if (!consumed) return c;
    }
}

namespace {
void RunReaderCommand(std::uint16_t command) {
    // Digits are not in the table; they start the entry of a message number.
    if (command >= '0' && command <= '9') {
        ReadGotoMsgno();
        return;
    }
    if (const ReaderCommandEntry* e = FindReaderCommand(command)) {
        // The utilities share one routine, which reads its number from here.
        if (command >= ExternUtil01 && command <= ExternUtil24) reader.last_command = command;
        // An entry may have no routine; such a command beeps like an unknown one.
        if (e->run)
            e->run();
        else
            ReaderCannotAct();
        return;
    }
    if (!PlayKeyMacro(command, KeySet::Reader)) ReaderCannotAct();
}
}  // namespace

void DispatchReaderCommand(std::uint16_t command) {
    RunReaderCommand(command);
    // Reading only marked messages ends with the last mark, however it went.
    if (reader.marked_read && CurrentArea && CurrentArea->marks.empty()) {
        reader.marked_read = 0;
        reader.redisplay = 1;
    }
}

// Builds the count and the flags of the area, for example "[HKTs]" when hidden lines and control
// lines are shown and twits are skipped.
std::string ReaderStatusText() {
    const Area* a = CurrentArea;
    if (!a) return std::string();
    std::uint32_t pos = 0, count = 0;
    const char* format = nullptr;
    if (reader.marked_read || reader.personal_read) {
        const VTag& list = reader.personal_read ? a->pm_list : a->marks;
        // In a list mode the place within the list is shown; a message not in the list counts as
        // 0.
        pos = reader.msg ? list.position_of(reader.msg->msgno) : 0;
        count = list.count();
        format = CheckedFormat(175);
    } else {
        pos = a->lastread_index();
        count = a->msgno_list.count();
        format = CheckedFormat(176);
    }
    char text[256];
    // Both formats get position, total and remainder: 3 of 10 leaves 7. The test keeps the
    // unsigned difference from wrapping round when the position is beyond the total.
    std::snprintf(text, sizeof text, format, pos, count, count >= pos ? count - pos : 0u);
    const char* twit_tag = "";
    switch (AreaTwitMode(*a)) {
        case TWIT_IGNORE:
            twit_tag = "Ti";
            break;
        case TWIT_SKIP:
            twit_tag = "Ts";
            break;
        case TWIT_BLANK:
            twit_tag = "Tb";
            break;
        case TWIT_KILL:
            twit_tag = "Tk";
            break;
        default:
            break;
    }
    // An area with settings of its own decides alone; the general values serve only areas without
    // them.
    const bool hidden = a->settings ? a->settings->show_hidden : cfg && cfg->reader.show_hidden;
    const bool control = a->settings ? a->settings->show_control : cfg && cfg->reader.show_control;
    std::string s = text;
    s += " [";
    if (hidden) s += "H";
    if (control) s += "K";
    s += twit_tag;
    s += "]";
    return s;
}

void MsgReader() {
    // Without a terminal no key can come, and nothing waits for one.
    if (NoKeyCanCome()) return;

    // This function owns the record; reader.msg merely lends it to the commands.
    auto msg = std::make_unique<MessageRecord>();
    reader.msg = msg.get();
    reader.leave = 0;
    reader.area_changed = 0;
    reader.redisplay = 0;

    // The start-up left the list sorted: a scan without an order of its own
    // goes through it in that order. Afterwards it is sorted again only when
    // something the order ranks by changed.
    const AreaOrderSnapshot sorted(Areas, cfg ? std::string_view(cfg->areas.area_order) : "");
    if (!StartOpts.no_scan) {
        if (StartOpts.debug_trace) log_printf(&ProgramLog, "- AreaScan during startup");
        // The start-up scan looks for personal mail only when that option is set.
        const bool pm = cfg && (cfg->screen.personal_options & PersonalOpt::StartupScan);
        std::uint32_t pm_total = 0, pm_areas = 0;
        ScanAreas(Areas, kScanStartup, 0, pm, pm_total, pm_areas);
        reader.startup_scan_done = true;
        AreasScanned = true;
    }
    CheckSemaphores();
    if (StartOpts.import_soup && area_hooks.import_soup) area_hooks.import_soup();
    if (StartOpts.export_soup && area_hooks.export_soup) area_hooks.export_soup();
    if (sorted.SortNeeded(Areas)) Areas.Sort(nullptr);

    // Without a named start area the index is -1, which leads to the picker below.
    long start = StartOpts.start_area.empty() ? -1 : Areas.IndexByEchoId(StartOpts.start_area);
    // A separator named as the start area is no area to read: the picker comes.
    if (start >= 0 && Areas.at(static_cast<std::size_t>(start))->is_separator()) start = -1;
    SetDialogRow((platform::screen_rows() - 1) / 2);
    if (win_active_handle() > 0)
        if (win_record* w = win_active()) win_clear(w->window_attr);
    kbd_mark_key_time();
    kbd_reset_idle();

    // A list made only of separators offers nothing to read, and the reader leaves without opening
    // its views.
    bool has_area = false;
    for (std::size_t i = 0; i < Areas.count(); ++i)
        if (!Areas.at(i)->is_separator()) has_area = true;
    if (!has_area) {
        reader.leave = 1;
    } else if (start < 0) {
        // Finds the first real area; the check above made sure there is one.
        std::size_t i = 0;
        while (i + 1 < Areas.count() && Areas.at(i)->is_separator()) ++i;
        // The picker starts on the current area, so one has to be current before ChangeArea runs.
        SetCurrentArea(Areas, i);
        ChangeArea(0);
        // Esc in the picker on a separator: the first real area is read.
        if (CurrentArea && CurrentArea->is_separator()) SetCurrentArea(Areas, i);
    } else {
        SetCurrentArea(Areas, static_cast<std::size_t>(start));
        ApplyGroupSettings(*CurrentArea, 0);
        if (CurrentArea->settings && CurrentArea->settings->list_on_entry) kbd_stuff_key(MsgList);
    }

    bool opened = false;
    // The picker may have ended in a quit, so all conditions are tested again before the views
    // open.
    if (!reader.leave && !Quitting() && CurrentArea && !CurrentArea->is_separator()) {
        OpenViews();
        ViewsLayout = ScreenLayoutGeneration;
        opened = true;
        // The former handler is kept and put back after the loop, because RelayoutReader works on
        // views that are closed just below.
        const ScreenRelayoutFn outer = screen_relayout;
        screen_relayout = RelayoutReader;
        AreaLoop();
        screen_relayout = outer;
    }
    if (opened) {
        header_view.close();
        body_view.close();
    }
    // Cleared before the record is freed, so that later code does not find a dangling pointer.
    reader.msg = nullptr;
    msg.reset();
    // Raised also when there was no area to read, though not after the early return for a missing
    // terminal.
    RaiseReaderEvent(ReaderEvent::ReaderEnd);
}
