// The message writer: every message (new, reply, quote, comment, receipt,
// forward, change and each cross-post copy) is written through MakeMsg.
#pragma once

#include <cstdint>

class Area;
struct CrossPostList;
struct MessageRecord;

// Writes one message of the given WriterMode (app/write/templates.h; 101 a
// confirmation receipt) with `source` as the message answered, forwarded or
// changed. On return `source` has been reset: the caller reloads what it shows.
void MakeMsg(int mode, MessageRecord& source);

// The composition step MakeMsg runs on its first pass (its arguments are
// ComposeText's). Null runs ComposeText; tests put in their own to answer for
// the editor, for example with the areas of the cross-post lines.
using WriterComposeFn = bool (*)(int mode, int& action, int& forward, int& body_start,
                                 CrossPostList& xpost, MessageRecord& msg, MessageRecord& source,
                                 const MessageRecord& snapshot);
inline WriterComposeFn writer_compose = nullptr;

// A reply prefix at the very start of a subject: "Re:" (count 1) or "Re^n:"
// (count n), either letter in any case. Returns the text behind the colon,
// untrimmed; null (and count 0) when the subject does not start with one.
const char* ParseRePrefix(const char* subject, std::uint32_t& count);

// The subject of a reply, made in place from the subject it answers, after
// the area's reply-prefix setting (0 off: every prefix removed; 1 on: "Re: "
// added; 2 numbered: "Re^n:" counted up) and its type bits (e-mail and news
// areas always add "Re: " and never count). A file request or update request
// gets no prefix. The result is cut to the subject field.
void MakeReplySubject(MessageRecord& msg, int setting, std::uint32_t area_type);

// The last message reached from `msg` along the first-reply links inside the
// area's number list (`msg` itself when it has no reply there). 0 when a
// header on the way does not load, or when the links run in a circle.
std::uint32_t FindLastReply(Area& area, const MessageRecord& msg);

// What tells stored message `msgno` from any other that may take its number:
// a checksum of its MSGID, or of its sender and writing time where it has
// none. 0 when it cannot be read.
std::uint32_t ReplyTargetKey(Area& area, std::uint32_t msgno);

// Links the saved reply `reply_no` (written at `written`) to message `target`
// of the open area through a header change made under the base's lock: the
// first free reply entry the format stores, or for JAM the end of the
// next-reply chain. Only while `target` is still the message whose
// ReplyTargetKey was `target_key`. True only when the stored header now
// carries the link.
bool LinkReply(Area& area, std::uint32_t target, std::uint32_t target_key, std::uint32_t reply_no,
               std::uint32_t written);

// A reply's link is written after the reply. NoteReplyLink records, before the
// reply is saved, that a reply to `target` (ReplyTargetKey `target_key`)
// written at `written` is to be linked; DropReplyLinkNote removes the note once the link is
// written; FinishReplyLinks, run as the area opens, links each noted reply the area holds (one the
// save stored before the program was stopped) and drops the area's notes.
void NoteReplyLink(Area& area, std::uint32_t target, std::uint32_t target_key,
                   std::uint32_t written);
void DropReplyLinkNote(const Area& area, std::uint32_t target, std::uint32_t written);
void FinishReplyLinks(Area& area);
