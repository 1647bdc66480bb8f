// The middle step of the writer: template text, the internal or external
// editor, the cross-post lines and the save menu.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct MessageRecord;

// Areas named on the cross-post lines of the message being written: indexes
// into the area list, filled by ComposeText, consumed by the writer.
struct CrossPostList {
    static constexpr std::size_t kMax = 512;
    std::vector<std::uint32_t> areas;
    bool active = false;  // the cross-posting flag
    // Text of someone else's message in this one (ForeignTextHolds): its
    // cross-post and carbon-copy lines never act.
    std::string foreign;
};

// Cross-posts or carbon copies beyond this many, or any into a netmail area,
// are made only after the user said yes to their number.
inline constexpr std::size_t kCopiesWithoutAsking = 5;

// Runs only for the edit action (512), or for a forward (103) with the save
// action; changes `action` to the final WriterAction (app/areas/area_menus.h).
// True when the text is to be saved and the edit file keeps it, marked
// unfinished, until the base holds it (ForgetKeptText).
bool ComposeText(int mode, int& action, int& forward, int& body_start, CrossPostList& xpost,
                 MessageRecord& msg, MessageRecord& source, const MessageRecord& snapshot);

// Steps of ComposeText that tests (and a build without them) replace; each
// left null runs the program's own.
struct ComposeHooks {
    // RunInternalEditor.
    int (*internal_editor)(int mode, int& start_line, MessageRecord& msg) = nullptr;
    // The save menu (AskSaveMsg): 114, 512, 116 or 2048.
    int (*ask_save)(MessageRecord& msg) = nullptr;
    // The reader's view commands, run once after "view" in the save menu.
    void (*view_message)(MessageRecord& msg) = nullptr;
    // The question before many cross-posts or any into netmail: true for yes.
    bool (*confirm_crosspost)(std::size_t copies, bool netmail) = nullptr;
    // A notice said until a key (ShowLanguageNotice): what became of the
    // external editor's text, or how the editor ended.
    void (*notice)(std::string_view text) = nullptr;
};
extern ComposeHooks compose_hooks;

// " Cross-post into N areas? " (netmail named when among them); false when
// writing unattended, as nothing goes out under the user's name unasked.
bool AskCrossPost(std::size_t copies, bool netmail);

// The external editor's command line: every "@line" (any case) becomes the
// line number, every "@file" the edit file's name, quoted for the shell.
std::string ExpandEditorCommand(std::string_view command, int line, std::string_view file);

// The share of quoted text in percent, rounded: 0 for an empty text.
std::uint32_t QuotePercent(std::uint64_t total, std::uint64_t quoted);

// Counts the text and quoted lengths of the message's lines, acts on every
// cross-post line ("XC:" / "XP:") and stores the quote percentage. A
// cross-post or carbon-copy line of the foreign text gets a leading blank and
// acts never; cross-posts beyond kCopiesWithoutAsking or into netmail are asked
// for first, and without a yes their lines stay as text.
void ScanCrossPostLines(MessageRecord& msg, CrossPostList& xpost);

// The full name of a cross-post list file ("@name"): a plain name lies in
// the home directory; a name with a directory must lie directly in the home
// directory or in a directory the configuration names. Empty when refused.
std::string CrossPostListFile(std::string_view name);
