// The internal editor: the editor object over the message area of the screen,
// its drawing, cursor and editing primitives and word wrap (veedit.cpp), the
// editing loop and command table (veedit1.cpp), the movement and editing
// commands (veedit2.cpp), blocks with the paste and undelete buffers
// (veedit3.cpp), and recovery, import, export and spell check (veedit4.cpp).
//
// Inside the editor a line that ends a paragraph ends in "\n"; any other line
// ends in the blank after which it was broken. A line is at most its margin
// long (the quote margin for quotes), its line end included.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct MessageRecord;
struct LineRecord;

// Edits the message's line list (a line ending a paragraph ends in "\n",
// any other in a blank) with the cursor on `start_line`; returns the
// WriterAction (app/areas/area_menus.h) that ends the run, 2048 to drop the message.
// On return `start_line` is the 1-based number of the cursor's line.
int RunInternalEditor(int mode, int& start_line, MessageRecord& msg);

// The editor's own line flags: the anchor line of a block; a row Enter
// opened at the break of a wrapped row (deleted while empty, it gives the
// paragraph its break back).
inline constexpr std::uint32_t kLineAnchor = 0x80;
inline constexpr std::uint32_t kLineOpenedAtBreak = 0x8000;
// The first line of an external edit file that holds an unfinished message.
inline constexpr const char* kEditMarker = "+$!$+ Vireon Internal Editor: Unfinished Message!";

struct InternalEditor {
    InternalEditor(int start_col, int end_col, int start_row, int end_row, int border_type);
    ~InternalEditor();
    InternalEditor(const InternalEditor&) = delete;
    InternalEditor& operator=(const InternalEditor&) = delete;

    // The window over the text area (0 while dropped) and its colours.
    int window = 0;
    int text_colour = 0, border_colour = 0, scrollbar_colour = 0;

    int start_col = 0, start_row = 0, end_col = 0, end_row = 0;
    int border_type = 5, has_border = 0;
    int min_col = 0, min_row = 0, max_col = 0, max_row = 0;  // window-relative, inclusive
    int col = 0, row = 0;                                    // cursor: text index, window row
    int screen_col = 0, screen_row = 0;                      // last Editgotorowcol
    int typed = 0;
    LineRecord* current = nullptr;
    int exit_code = 0;
    int insert = 1;
    int quote_margin = 0, margin = 0;
    int mode = 0;
    MessageRecord* msg = nullptr;
    int keep_marker = 0;
    int line_index = 0;
    const char* marker = kEditMarker;
    std::uint32_t last_autosave = 0;
    // Whether every line fits its margin, as a scan at these margins found
    // and the commands since have kept: while all fit, a wrap stops at the
    // first line that needs none instead of walking on to the paragraph's end.
    enum class Fit { Unknown, All, NotAll };
    Fit fit = Fit::Unknown;
    int fit_margin = 0, fit_quote_margin = 0, fit_width = 0;
    // A wrap that pushes words into a line well below the window, inside a
    // paragraph of plain words, leaves them for later: `wave_line` has still
    // to take `wave_pushes` (oldest first), each as the wrap would have done
    // at once. Lines above it are final; it and the lines below are as they
    // were. Typing thus costs what changes on the screen; the words move on
    // when the lines come near the window, and all of them before anything
    // else reads the text.
    LineRecord* wave_line = nullptr;
    std::vector<std::string> wave_pushes;
};

// The editor that runs now (null outside an editing run).
extern InternalEditor* CurrentEditor;

// --- line texts ----------------------------------------------------------------

std::string_view LineText(const LineRecord* line);
void SetLineText(LineRecord* line, std::string_view text);
bool HasHardReturn(const LineRecord* line);
// The quote margin for a quote line, the margin for any other.
int LineMargin(const InternalEditor& e, const LineRecord* line);

// --- window ---------------------------------------------------------------------

void OpenEditWindow(InternalEditor& e);
void DropEditWindow(InternalEditor& e);
// Margins from the configuration at the window's width: the display margin
// (0 or less counts from the screen width), the e-mail and news margin in
// such areas, the editor quote margin; all clamped to the window.
void EditSetMargins(InternalEditor& e);
// After a change of the screen's size: the window takes the new rows and
// columns, margins follow, over-long text lines are wrapped again and the
// window is redrawn.
void EditRelayout(InternalEditor& e);

// --- queries and placement ---------------------------------------------------------

LineRecord* Editfindfirstline(InternalEditor& e);
// Scans the text when nothing is known of its lines' fit at these margins.
void EditLearnFit(InternalEditor& e);
// After a command that may have changed more than the cursor's line.
void EditForgetFit(InternalEditor& e);
// True while every line is known to fit at the current margins.
bool EditAllLinesFit(const InternalEditor& e);
void Editgetthisrow(InternalEditor& e, LineRecord* line);
LineRecord* Editfindtopline(InternalEditor& e);
void Editgotorowcol(InternalEditor& e, int col, int row);

// --- drawing ---------------------------------------------------------------------------

void EditSetLineColour(InternalEditor& e, const LineRecord* line);
void Editdispstring(InternalEditor& e, const char* text, int row, int colour);
void Editdispline(InternalEditor& e, const LineRecord* line, int row);
void Editclreol(InternalEditor& e, int col, int row);
void Editrefresh(InternalEditor& e, LineRecord* line, int row);

// --- line primitives -----------------------------------------------------------------

LineRecord* Editinsertlinebelow(InternalEditor& e, LineRecord* line, const char* text);
void EditClassifyLine(InternalEditor& e, LineRecord* line);
void EditInsertCharAt(InternalEditor& e, LineRecord* line, char ch, int position);
void EditDeleteCharAt(InternalEditor& e, LineRecord* line, int position);
// Unlinks the line (its neighbours become neighbours) without freeing it.
void EditUnlinkLine(LineRecord* line);
void EditFreeLine(LineRecord* line);

// --- cursor and editing primitives --------------------------------------------------------

int Editdownoneline(InternalEditor& e, int row);
void EditGoEOL(InternalEditor& e);
void EditGoUp(InternalEditor& e);
void EditGoDown(InternalEditor& e);
void EditGoLeft(InternalEditor& e);
void EditGoRight(InternalEditor& e);
void Editinsertchar(InternalEditor& e, char ch);
void EditDelChar(InternalEditor& e);
void EditDelLeft(InternalEditor& e);
void EditNewline(InternalEditor& e);
LineRecord* Editwrapins(InternalEditor& e, LineRecord*& line, int& col, int& row, bool display);
LineRecord* Editwrapdel(InternalEditor& e, LineRecord*& line, int& col, int& row, bool display);
// Pushes every word a wrap left below the window on to where it goes.
void EditSettleWrap(InternalEditor& e);
// Moves words a wrap left below the window on until they are more than a
// few rows below it (after a key that may have brought them nearer).
void EditKeepWrapBelow(InternalEditor& e);

// The information window over the editor's window (null closes it): the
// editor's window stays the drawing target without covering it.
void EditNotice(const char* text);

// --- range check ---------------------------------------------------------------------------

// Reports a failed check (the text is saved for recovery first); Esc ends
// the program through the error exit, any other key returns true so that
// the caller stops.
bool EditRangeCheck(InternalEditor& e, const char* check, long value1, long value2,
                    const char* file, unsigned line, bool has_values);
// True, after the report, when the check failed.
#define EDIT_CHECK(e, failed, check) \
    ((failed) && EditRangeCheck((e), (check), 0, 0, __FILE__, __LINE__, false))
#define EDIT_CHECKV(e, failed, check, v1, v2) \
    ((failed) && EditRangeCheck((e), (check), (v1), (v2), __FILE__, __LINE__, true))

// --- the loop (veedit1.cpp) -------------------------------------------------------------------

int EditStart(InternalEditor& e, int mode, int& start_line, MessageRecord& msg);
void EditAfterKey(InternalEditor& e);
int EditDispatch(InternalEditor& e, std::uint16_t id);
void EditSaveMsg(InternalEditor& e);
void EditExitMsg(InternalEditor& e);
void EditAbort(InternalEditor& e);
void EditAskExit(InternalEditor& e);
void EditQuitNow(InternalEditor& e);
void EditStopSound(InternalEditor& e);
// Raises a sound event through the reader's services when set.
void EditEvent(std::uint16_t id);

// --- movement and editing commands (veedit2.cpp) ---------------------------------------------

bool EditIsWordChar(unsigned char c);
void EditGoBegLine(InternalEditor& e);
void EditGoTopLine(InternalEditor& e);
void EditGoBotLine(InternalEditor& e);
void EditGoTopMsg(InternalEditor& e);
void EditGoBotMsg(InternalEditor& e);
void EditGoPgUp(InternalEditor& e);
void EditGoPgDn(InternalEditor& e);
void EditGoWordLeft(InternalEditor& e);
void EditGoWordRight(InternalEditor& e);
void EditTab(InternalEditor& e);
void EditTabReverse(InternalEditor& e);
void EditCopyAboveChar(InternalEditor& e);
void EditDupLine(InternalEditor& e);
void EditDeleteEOL(InternalEditor& e);
void EditDelLtWord(InternalEditor& e);
void EditDelRtWord(InternalEditor& e);
void EditToUpper(InternalEditor& e);
void EditToLower(InternalEditor& e);
void EditToggleCase(InternalEditor& e);
void EditReflow(InternalEditor& e);
void EditToggleInsert(InternalEditor& e);
void Editdispins(InternalEditor& e);
bool EditLineIsEmpty(InternalEditor& e, const LineRecord* line);
bool EditCanJoinNext(InternalEditor& e, std::string_view prefix);
void EditLookupCursor(InternalEditor& e);
void EditLookupDest(InternalEditor& e);
void EditLookupOrig(InternalEditor& e);
void EditHeader(InternalEditor& e);
void EditDosShell(InternalEditor& e);

// --- blocks and buffers (veedit3.cpp) ------------------------------------------------------

LineRecord* Editfindanchor(InternalEditor& e);
void EditBlockAnchor(InternalEditor& e);
void EditBlockCopy(InternalEditor& e);
void EditBlockCut(InternalEditor& e);
void EditBlockPaste(InternalEditor& e);
void Editdeleteline(InternalEditor& e, bool quotes);
void EditDelLine(InternalEditor& e);
void EditUnDelete(InternalEditor& e);
void ZapQuoteBelow(InternalEditor& e);
void ClearPasteBuf();
void ClearDeleteBuf();
void EditClearPasteBuf(InternalEditor& e);
void EditClearDeleteBuf(InternalEditor& e);
void FreeEditBuffers();
// Keeps the newest `depth` lines of the undelete buffer.
void TrimDeleteBuf(int depth);
// The first line of the paste buffer and the newest of the undelete buffer.
LineRecord* PasteBuffer();
LineRecord* DeleteBuffer();

// --- files (veedit4.cpp) -------------------------------------------------------------------------

// The external edit file of this copy of the program: the configured name in
// the home directory, with "-k" before its extension for the k-th copy that
// runs at the same time; it also keeps the unfinished message for recovery.
std::string ExternalEditFileName();
// Unfinished messages of copies that ended (not this copy's own file).
std::vector<std::string> LeftBehindEditFiles();
// Mode 1024 writes the unfinished-message marker first, 114 does not. The
// file is replaced whole, never left half written.
void Editsavefile(InternalEditor& e, int mode);
void EditSaveFile(InternalEditor& e);
// Loads the unfinished message EditFileHasMarker found (one a copy that
// ended left is taken over and removed), else this copy's edit file.
void EditLoadFile(InternalEditor& e);
// True when this copy's edit file, or one a copy that ended left behind,
// holds an unfinished message (begins with the marker line).
bool EditFileHasMarker();
// " Unfinished message found! ": true when the user takes it (any key but Esc).
bool AskLoadUnfinished();
// For the external editor: the unfinished message EditFileHasMarker finds,
// asked about as the internal editor asks. Taken, its text (marker line
// dropped) is returned and one a copy that ended left becomes this copy's
// own; declined or absent, nothing is returned and no file changes. The
// header kept with it goes into `msg` when given.
std::optional<std::string> TakeUnfinishedMessage(MessageRecord* msg = nullptr);
// The running editor's text into the edit file as an unfinished message;
// without one, the file of an ExternalEditScope is marked unfinished.
void EditKeepForRecovery();
// While one lives with `external` set, the external editor's file counts as
// an unfinished message: the program ending from inside the run writes the
// marker into it, and an end from outside (SIGKILL) leaves a mark beside it
// that the next write offers it by.
class ExternalEditScope {
  public:
    explicit ExternalEditScope(bool external);
    ~ExternalEditScope();
    ExternalEditScope(const ExternalEditScope&) = delete;
    ExternalEditScope& operator=(const ExternalEditScope&) = delete;

  private:
    std::string outer_;
    bool marked_ = false;
};
// The edit file's unfinished message is gone: the base holds it, it was
// dropped, or the editor takes it up again.
void ForgetKeptText();
// A text kept beside the edit file (a link stands in its place) is never
// offered: true when `kept` names such a file, which then stays as it is and
// the next text kept goes to a file of its own.
bool SealKeptApart(const std::string& kept);
// A message that could not be stored: its text lines (no control lines) into
// the edit file as an unfinished message, offered at the next write. The
// file's name, or empty when it could not be written.
std::string KeepTextForRecovery(const MessageRecord& msg);
void Editimport(InternalEditor& e, LineRecord* where, const char* name, int kind);
void Editimptxt(InternalEditor& e, const char* name, int kind);
void EditImportText(InternalEditor& e);
void EditImportQuotebuf(InternalEditor& e);
void Editexport(InternalEditor& e, LineRecord* first, bool stop_at_current);
void EditExportText(InternalEditor& e);
void EditSpellCheck(InternalEditor& e);
// The name kept from one export to the next.
extern std::string EditExportName;
