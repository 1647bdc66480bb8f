// The internal editor's editing loop: start-up of a run, the recovery offer,
// the key loop with autosave, typing triggers and comments, the command
// table and the commands that end the run.
#include <algorithm>
#include <cstring>
#include <string>

#include "app/areas/area.h"
#include "app/areas/area_menus.h"
#include "app/config/colours.h"
#include "app/config/editor_settings.h"
#include "app/config/globals.h"
#include "app/config/key_tables.h"
#include "app/config/keys.h"
#include "app/config/language.h"
#include "app/editor/editor.h"
#include "app/reader/reader.h"
#include "app/ui/exits.h"
#include "app/ui/questions.h"
#include "app/ui/screen.h"
#include "app/ui/sound_events.h"
#include "app/ui/waiting.h"
#include "lib/date.h"
#include "lib/file.h"
#include "lib/function_track.h"
#include "msgbase/message.h"
#include "platform/pscreen.h"
#include "platform/pterm_in.h"
#include "winkit/help_viewer.h"
#include "winkit/key_wait.h"
#include "winkit/menu.h"
#include "winkit/video.h"
#include "winkit/window.h"

namespace {

// Runs an editing session over the lines of one message. RunInternalEditor builds the editor on
// the stack and points CurrentEditor and screen_relayout at it, and EditStart places the cursor,
// loops over keys and writes the editor file at the end. A turn of the loop expands triggers,
// paints the cursor cell, waits for a key, and then inserts it as text or sends it through the
// command table. Commands end the run by setting a nonzero exit_code, 114 to save or 2048 to drop;
// the loop tests it after the command returns.
constexpr int kHelpEditor = 5000;
// Equals the id of the EditQuitNow row in the command table, so a forced end takes the same path
// as the user's own command.
constexpr std::uint16_t kQuitNowId = 0xFEED;
constexpr vkey kEscKey = 0x011B;

// True when no key can ever come: no terminal and nothing typed or stuffed.
bool NoKeyCanCome() {
    if (platform::term_in_is_open() || kbd_has_stuffed()) return false;
    platform::term_key k;
    return !platform::term_in_peek_key(k);
}

// Zero switches autosave off in the key loop; without settings the interval is 30 seconds.
int AutosaveSeconds() {
    return editor_settings ? editor_settings->autosave : 30;
}

// The screen cell under the cursor while a key is awaited.
struct CursorCell {
    // A row of -1 means that nothing was painted, because the window was not found; HideCursorCell
    // then leaves the screen alone.
    int row = -1, col = -1, attr = 0;
    unsigned char ch = ' ';
};

// Paints the cell under the cursor in the cursor colour and returns the attribute it had, which
// HideCursorCell needs to undo this.
CursorCell ShowCursorCell(InternalEditor& e) {
    CursorCell c;
    win_record* w = win_find(e.window);
    if (!w) return c;
    // Turns window positions into screen positions: with row1 6, border 1 and e.row 2 the cell is
    // on screen row 9.
    c.row = w->row1 + w->border + e.row;
    c.col = w->col1 + w->border + e.col;
    vid_read_char_attr(c.row, c.col, c.attr, c.ch);
    const std::string_view t = LineText(e.current);
    // At or past the end of the text the cell counts as a blank, so it is shown with the
    // configured blank character too.
    char shown = e.col < static_cast<int>(t.size()) ? t[static_cast<std::size_t>(e.col)] : ' ';
    if (shown == '\n')
        shown = editor_settings ? editor_settings->line_end_char : ' ';
    else if (shown == ' ')
        shown = editor_settings ? editor_settings->blank_char : ' ';
    const int colour = ColourSlot(ColourSetNo::Body2, kEditorCursorSlot);
    // A slot value of -1 means no cursor colour is set; the cell then keeps its own attribute.
    const int attr = colour == -1 ? c.attr : colour;
    vid_putc(c.row, c.col, attr, static_cast<unsigned char>(shown));
    return c;
}

// Puts back the attribute alone. The character is read again, so whatever the cell holds by now
// stays.
void HideCursorCell(const CursorCell& c) {
    if (c.row < 0) return;
    unsigned char now;
    int attr;
    vid_read_char_attr(c.row, c.col, attr, now);
    vid_putc(c.row, c.col, c.attr, now);
}

// The resize answer of the running editor; the one it replaced comes back
// when the run ends.
void RelayoutCurrentEditor() {
    if (CurrentEditor) EditRelayout(*CurrentEditor);
}

void FreeBuffersAtExit() {
    FreeEditBuffers();
}

}  // namespace

// Works with or without a reader: its handler gets the event when one is installed, otherwise
// HandleEvent does.
void EditEvent(std::uint16_t id) {
    if (reader_services.handle_event)
        reader_services.handle_event(id);
    else
        HandleEvent(id);
}

// Esc declines the offer; any other key accepts it.
bool AskLoadUnfinished() {
    EditNotice(LanguageText(294));
    SetStatusLine(LanguageText(295));
    EditEvent(SoundEv::Attention);
    const vkey k = kbd_get_key(0);
    EditNotice(nullptr);
    return k != kEscKey;
}

int RunInternalEditor(int mode, int& start_line, MessageRecord& msg) {
    // The static initialiser runs once per process, so repeated or nested runs do not register the
    // exit routine again.
    static const bool registered = [] {
        RegisterExitRoutine(FreeBuffersAtExit);
        return true;
    }();
    (void)registered;
    const int cols = platform::screen_cols(), rows = platform::screen_rows();
    // Remembered because an editor may be started while another is running; the outer one must get
    // its screen answer back.
    InternalEditor* outer = CurrentEditor;
    const ScreenRelayoutFn outer_relayout = screen_relayout;
    int code;
    {
        // The bottom row is kept from rising above the top row 6: 25 screen rows give 23, but 7
        // rows would give 5 and are raised to 6.
        InternalEditor editor(0, cols - 1, 6, std::max(6, rows - 2), 5);
        CurrentEditor = &editor;
        screen_relayout = RelayoutCurrentEditor;
        code = EditStart(editor, mode, start_line, msg);
    }
    // Restored once the block has destroyed the editor; otherwise CurrentEditor would go on
    // pointing at a dead stack object.
    screen_relayout = outer_relayout;
    CurrentEditor = outer;
    return code;
}

// start_line works both ways: on entry it is the number of lines to step down from the first, on
// return the cursor's line counted from 1. msg.lines may be null on entry and holds the first line
// on return. The result is the exit_code that ended the loop.
int EditStart(InternalEditor& e, int mode, int& start_line, MessageRecord& msg) {
    track_function("EditStart");
    e.line_index = 0;
    e.keep_marker = 0;
    e.col = e.min_col;
    e.row = e.min_row;
    e.msg = &msg;
    e.mode = mode;
    e.current = msg.lines;
    EditSetMargins(e);
    help_push_category(kHelpEditor);

    // An empty message gets one line holding just a line end, since the code below follows
    // e.current without a null test.
    if (!msg.lines) {
        msg.lines = Editinsertlinebelow(e, nullptr, nullptr);
        SetLineText(msg.lines, "\n");
        e.current = msg.lines;
    }

    if (EditFileHasMarker()) {
        // The file keeps the text, marked unfinished, until this run ends:
        // the editor's own end writes it again as saved or dropped.
        if (AskLoadUnfinished()) {
            EditLoadFile(e);
            // The caller's line number belonged to the text that has just been replaced.
            start_line = 0;
        }
        e.current = Editfindfirstline(e);
        e.col = e.min_col;
        e.row = e.min_row;
        e.line_index = 0;
    }

    int steps = 0;
    // Stops at the last line when start_line is too large: 50 in a text of 10 lines takes 9 steps
    // and line_index becomes 9.
    while (steps < start_line && e.current->next) {
        e.current = e.current->next;
        ++steps;
    }
    e.line_index = steps;
    // A target below the first windowful is shown in the second row, with the line before it above
    // as context. Otherwise the text is shown from its start and the row equals the steps taken,
    // so start_line 5 gives row 5. A text of one line has no prev and takes the second way.
    if (start_line >= e.max_row + 1 && e.current->prev) {
        Editrefresh(e, e.current->prev, e.min_row);
        e.row = e.min_row + 1;
    } else {
        Editrefresh(e, Editfindfirstline(e), e.min_row);
        e.row = std::min(steps, e.max_row);
    }

    Editgotorowcol(e, e.min_col, e.min_row);
    Editdispins(e);
    // Starts the interval now, so that the first autosave does not come with the first key.
    e.last_autosave = time_now();
    EditLearnFit(e);

    while (e.exit_code == 0) {
        // Triggers run before the cursor cell is painted, since a replacement changes both the
        // text and the cursor column.
        EditAfterKey(e);
        EditKeepWrapBelow(e);
        Editgotorowcol(e, e.col, e.row);
        const CursorCell cell = ShowCursorCell(e);
        Editgotorowcol(e, e.col, e.row);
        if (e.insert)
            vid_normal_cursor();
        else
            vid_block_cursor();
        vid_show_cursor();

        vkey key;
        for (;;) {
            if (NoKeyCanCome()) {
                // Nothing will ever be typed: leave as the time-out would.
                key = kQuitNowId;
                break;
            }
            // The wait returns kKeyIdleTick when no key came, which lets autosave run while the
            // user is idle.
            key = kbd_get_key(1);
            const int every = AutosaveSeconds();
            if (every != 0) {
                const std::uint32_t now = time_now();
                // With a last save at 1000 and an interval of 30, the next comes at 1030 or later.
                // A clock that was set back saves at once and restarts the interval from the new
                // time.
                if (now < e.last_autosave ||
                    now - e.last_autosave >= static_cast<std::uint32_t>(every)) {
                    e.last_autosave = now;
                    EditSaveFile(e);
                }
            }
            if (key != kKeyIdleTick) break;
            KeyWaitIdle(kQuitNowId);
        }

        bool macro = false;
        // A bound key is replaced by its command id. The macro test is made for unbound keys, so a
        // binding wins over a macro on the same key.
        if (const std::uint16_t id =
                SearchKeyTable<KeyBinding>(key, KeySetBindings(KeySet::Editor)))
            key = id;
        else
            macro = IsKeyMacro(key, KeySet::Editor) != 0;

        // Must come before the key acts, because the saved position is that of the old cursor and
        // the command may move or redraw the text.
        HideCursorCell(cell);
        e.typed = 0;
        // The low byte is the character: 0x1E61 inserts 'a', while 0x3B00 has none and is
        // dispatched. Ids from 0xFE80 up are commands even though their low byte is set, and macro
        // keys go to the dispatcher as well.
        if (key < 0xFE80 && (key & 0xFF) != 0 && !macro) {
            e.typed = 1;
            EditLearnFit(e);
            Editinsertchar(e, static_cast<char>(key & 0xFF));
        } else {
            EditDispatch(e, key);
        }
    }

    vid_hide_cursor();
    // Words of a wrap may still be waiting below the window; they must be in place before the text
    // is handed back.
    EditSettleWrap(e);
    msg.lines = Editfindfirstline(e);
    // keep_marker decides here, not exit_code: a message dropped through EditAbort passes 114 like
    // a saved one, while EditQuitNow without saving passes 1024.
    Editsavefile(e, e.keep_marker ? 1024 : 114);
    help_pop_category();
    TrimDeleteBuf(editor_settings ? editor_settings->undelete_depth : 50);
    start_line = e.line_index + 1;
    track_function(nullptr);
    return e.exit_code;
}

// Runs before each wait for a key, also the first. Replacements need a character just typed;
// comments are looked up after cursor moves too. Both tables hold pairs, the word at 2 * i and its
// text at 2 * i + 1.
void EditAfterKey(InternalEditor& e) {
    const std::string_view t = LineText(e.current);
    // Gives the n characters left of the cursor: column 5 and n 3 give columns 2 to 4. Too few
    // characters, or a cursor past the text, give an empty view, which matches no trigger since
    // empty ones are skipped.
    auto before_cursor = [&](std::size_t n) -> std::string_view {
        if (static_cast<std::size_t>(e.col) < n || static_cast<std::size_t>(e.col) > t.size())
            return {};
        return t.substr(static_cast<std::size_t>(e.col) - n, n);
    };
    if (e.typed && editor_settings) {
        const VEditTrigger& tr = editor_settings->replace_triggers;
        for (int i = 0; i < tr.count(); ++i) {
            const std::string typed = tr.get(2 * i);
            const std::string repl = tr.get(2 * i + 1);
            if (typed.empty()) continue;
            // Case counts here, unlike in the comment triggers below.
            if (before_cursor(typed.size()) != typed) continue;
            for (std::size_t k = 0; k < typed.size(); ++k) EditDelLeft(e);
            for (char c : repl) Editinsertchar(e, c);
            EditEvent(SoundEv::InternalEditor);
            // The view t was taken before the edits, so no further trigger may be compared with
            // it. It also keeps one replacement from setting off another in the same pass.
            break;
        }
    }
    std::string comment;
    if (editor_settings) {
        // Fetched anew, as a replacement may have changed the line or moved the cursor to another
        // one.
        const std::string_view now = LineText(e.current);
        const VEditTrigger& cm = editor_settings->comment_triggers;
        for (int i = 0; i < cm.count(); ++i) {
            const std::string word = cm.get(2 * i);
            if (word.empty() || static_cast<std::size_t>(e.col) < word.size() ||
                static_cast<std::size_t>(e.col) > now.size())
                continue;
            const std::string_view w =
                now.substr(static_cast<std::size_t>(e.col) - word.size(), word.size());
            if (std::equal(w.begin(), w.end(), word.begin(), word.end(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) ==
                           std::tolower(static_cast<unsigned char>(b));
                })) {
                comment = cm.get(2 * i + 1);
                break;
            }
        }
    }
    // A refusal notice takes the place of the position for this pass. Positions are kept from 0
    // and shown from 1.
    if (const std::string refused = TakeRefusedNotice(e.typed); !refused.empty())
        SetStatusLine(refused);
    else
        SetStatusLineF(LanguageText(53), e.line_index + 1, e.col + 1, comment.c_str());
    if (!comment.empty() && cfg && cfg->switches[Sw::SoundEditComment])
        EditEvent(SoundEv::EditComment);
}

// --- commands that end the run ------------------------------------------------------------------

void EditSaveMsg(InternalEditor& e) {
    e.exit_code = 114;
}

void EditExitMsg(InternalEditor& e) {
    e.exit_code = 2048;
}

// A refused question leaves exit_code at 0, so editing goes on.
void EditAbort(InternalEditor& e) {
    vid_hide_cursor();
    vmenu menu;
    if (AskDropMsg(menu)) e.exit_code = 2048;
}

// Asks twice: whether to quit, then whether to drop the text. A no to the first clears
// quit_request and returns to editing; a no to the second still quits, but saves.
void EditAskExit(InternalEditor& e) {
    vid_hide_cursor();
    vmenu menu;
    the_keyboard.quit_request = AskQuit(menu);
    if (!the_keyboard.quit_request) return;
    vmenu drop;
    e.exit_code = AskDropMsg(drop) ? 2048 : 114;
}

// Asks nothing, because it also serves when no key can come. Without a configuration the text is
// saved.
void EditQuitNow(InternalEditor& e) {
    if (!cfg || cfg->switches[Sw::EditQuitSave]) {
        e.exit_code = 114;
    } else {
        e.exit_code = 2048;
        e.keep_marker = 1;
    }
    the_keyboard.quit_request = 1;
}

void EditStopSound(InternalEditor&) {
    EditEvent(SoundEv::StopSound);
}

// --- command table
// -----------------------------------------------------------------------------------

namespace {

using EditCommand = void (*)(InternalEditor&);
// What a command keeps, so that the loop need not walk the text after it:
// kKeepsLine, the cursor's line number; kKeepsFit, the fit of every line
// (it changes only the cursor's line and wraps from there, or no text);
// kKeepsWave, words a wrap left below the window may wait (it reads and
// shows no line more than a row beyond the cursor's).
constexpr unsigned kKeepsLine = 1, kKeepsFit = 2, kKeepsBoth = kKeepsLine | kKeepsFit,
                   kKeepsWave = 4, kLocal = kKeepsBoth | kKeepsWave;
struct EditCommandEntry {
    std::uint16_t id;
    EditCommand run;
    unsigned keeps;
};

// A flag is a promise that EditDispatch relies on. A command that moves to another line and claims
// kKeepsLine must update line_index itself, as nothing recounts it. With 0 the dispatcher settles,
// forgets and recounts, which is slower but assumes nothing.
constexpr EditCommandEntry kCommands[] = {
    {0xFEC0, EditAbort, 0},
    {0xFEC1, EditBlockAnchor, 0},
    {0xFEC2, EditAskExit, 0},
    {0xFEC3, EditClearDeleteBuf, 0},
    {0xFEC4, EditClearPasteBuf, 0},
    {0xFEC5, EditBlockCopy, 0},
    {0xFEC7, EditCopyAboveChar, kKeepsBoth},
    {0xFEC8, EditBlockCut, 0},
    {0xFEC9, EditDelChar, kLocal},
    {0xFECA, EditDeleteEOL, kKeepsLine},
    {0xFECB, EditDelLeft, kLocal},
    {0xFECC, EditDelLine, 0},
    {0xFECD, EditDelLtWord, kKeepsBoth},
    {0xFECE, EditDelRtWord, kKeepsBoth},
    {0xFECF, EditDosShell, 0},
    {0xFED0, EditDupLine, kKeepsLine},
    {0xFED1, EditExitMsg, 0},
    {0xFED2, EditExportText, 0},
    {0xFED3, EditGoBegLine, kLocal},
    {0xFED4, EditGoBotLine, kKeepsBoth},
    {0xFED5, EditGoBotMsg, kKeepsBoth},
    {0xFED6, EditGoDown, kLocal},
    {0xFED7, EditGoEOL, kLocal},
    {0xFED8, EditGoLeft, kLocal},
    {0xFED9, EditGoPgDn, kKeepsBoth},
    {0xFEDA, EditGoPgUp, kKeepsBoth},
    {0xFEDB, EditGoRight, kLocal},
    {0xFEDC, EditGoTopLine, kKeepsBoth},
    {0xFEDD, EditGoTopMsg, kKeepsBoth},
    {0xFEDE, EditGoUp, kLocal},
    {0xFEDF, EditGoWordLeft, kKeepsBoth},
    {0xFEE0, EditGoWordRight, kKeepsBoth},
    {0xFEE1, EditHeader, 0},
    {0xFEE2, EditImportQuotebuf, 0},
    {0xFEE3, EditImportText, 0},
    {0xFEE5, EditLoadFile, 0},
    {0xFEE6, EditLookupCursor, 0},
    {0xFEE7, EditLookupDest, 0},
    {0xFEE8, EditLookupOrig, 0},
    {0xFEEB, EditNewline, kKeepsBoth},
    {0xFEEC, EditBlockPaste, 0},
    {0xFEED, EditQuitNow, 0},
    {0xFEEE, EditReflow, 0},
    {0xFEEF, EditSaveFile, 0},
    {0xFEF0, EditSaveMsg, 0},
    {0xFEF1, EditStopSound, kLocal},
    {0xFEF2, EditSpellCheck, 0},
    {0xFEF3, EditTab, kKeepsBoth},
    {0xFEF4, EditTabReverse, kKeepsBoth},
    {0xFEF5, EditToggleCase, kKeepsLine},
    {0xFEF6, EditToggleInsert, kLocal},
    {0xFEF7, EditToLower, kKeepsLine},
    {0xFEF8, EditToUpper, kKeepsLine},
    {0xFEF9, EditUnDelete, 0},
    {0xFEFA, ZapQuoteBelow, 0},
};

const EditCommandEntry* FindCommand(std::uint16_t id) {
    for (const EditCommandEntry& c : kCommands)
        if (c.id == id) return &c;
    return nullptr;
}

}  // namespace

// Settling the wrap and the fit comes before the command, finding the line number after it.
// EditGoLeft (kLocal) skips the settling and the recount; EditDelLine (0) gets both and has the
// fit forgotten; EditGoPgDn settles the wrap but keeps fit and line. An id outside the table is
// tried as a macro.
int EditDispatch(InternalEditor& e, std::uint16_t id) {
    if (const EditCommandEntry* c = FindCommand(id)) {
        if (!(c->keeps & kKeepsWave)) EditSettleWrap(e);
        if (c->keeps & kKeepsFit)
            EditLearnFit(e);
        else
            EditForgetFit(e);
        c->run(e);
        if (!(c->keeps & kKeepsLine)) Editgetthisrow(e, e.current);
        return 1;
    }
    // An ignored key, or a macro that only queues its keys: nothing changes.
    if (id == 0xFFA1) return 1;
    return PlayKeyMacro(id, KeySet::Editor);
}
