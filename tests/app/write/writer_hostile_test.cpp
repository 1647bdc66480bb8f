// A stranger's names and subject through the whole writer (template, editor
// step, cross-post scan, carbon copies, control lines, save): only what the
// user typed or the user's own template wrote acts.
#include <gtest/gtest.h>
#include <strings.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/areas/area_settings.h"
#include "app/config/editor_settings.h"
#include "app/text/text_utils.h"
#include "app/write/compose.h"
#include "app/write/writer.h"
#include "tests/support/writer_env.h"
#include "winkit/keyboard.h"

namespace {

int crosspost_questions = 0;

bool HasControl(const char* s) {
    for (; *s; ++s)
        if (IsControlByte(*s)) return true;
    return false;
}

std::vector<std::string> TextLines(const char* text) {
    std::vector<std::string> out;
    std::string cur;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\r' || *p == '\n') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

bool StartsNoCase(const std::string& l, const char* word) {
    return l.size() >= 3 && strncasecmp(l.c_str(), word, 3) == 0;
}

class HostileWriterTest : public WriterEnvTest {
  protected:
    void SetUp() override {
        WriterEnvTest::SetUp();
        // The program's own composition: template, editor step, cross-post scan.
        writer_compose = nullptr;
        compose_hooks = ComposeHooks{};
        compose_hooks.internal_editor = [](int, int&, MessageRecord&) {
            return int{WriterAction::Save};
        };
        compose_hooks.ask_save = [](MessageRecord&) { return int{WriterAction::Save}; };
        compose_hooks.confirm_crosspost = [](std::size_t, bool) {
            ++crosspost_questions;
            return true;
        };
        compose_hooks.notice = [](std::string_view) {};
        crosspost_questions = 0;
        rec_.paths.template_dir = root_.string() + "/";
        std::ofstream(root_ / "lead.tpl") << "@reply@oname wrote to @dname:\n"
                                             "@quoted@oname wrote to @dname:\n"
                                             "@forward@oname wrote to @dname:\n"
                                             "@subject\n"
                                             "@forward@message\n"
                                             "@quote\n";
        net_ = AddArea("NET", kFmtFts1, kTypeNet);
        echo_ = AddArea("ECHO", kFmtFts1, kTypeEcho);
        local_ = AddArea("LOCAL", kFmtFts1, kTypeLocal);
        jam_ = AddArea("JAM.ECHO", kFmtJam, kTypeEcho);
    }
    void TearDown() override {
        compose_hooks = ComposeHooks{};
        kbd_clear_stuffed();
        WriterEnvTest::TearDown();
    }

    Area *net_ = nullptr, *echo_ = nullptr, *local_ = nullptr, *jam_ = nullptr;
};

// Names and subjects a hostile sender writes: a line end (CR or LF) followed by
// a cross-post, carbon-copy or control line, or such a word where a template
// puts the value at the start of a line. Each goes through a reply, a quoted
// reply and a forward, in netmail, echomail and a local area, with the
// built-in template and one whose lines begin with the values. Nothing may be
// copied into another area, no carbon copy made, no control line stored that
// the user did not write, and no header field of the new message may keep a
// control byte.
TEST_F(HostileWriterTest, AStrangersValuesNeverActAsTheUsersLines) {
    const struct {
        const char* field;  // from, to or subject
        const char* value;
    } values[] = {
        {"to", "All\rXC: JAM.ECHO JAM.ECHO"},
        {"from", "Mallory\rXC: JAM.ECHO"},
        {"from", "Mallory\nXP: JAM.ECHO"},
        {"to", "Joe\rCC: Eve 2:200/999\rX"},
        {"from", "Eve\rcc: Joe 2:200/999"},
        {"to", "Joe\r\x01INTL 2:999/9 2:200/100\rX"},
        {"from", "Bob\r\x01MSGID: 2:999/9 11112222"},
        {"to", "Bob\n\x01REPLY: 2:999/9 33334444"},
        {"from", "\x01INTL 2:999/9 2:200/100"},
        {"subject", "Hi\rXC: JAM.ECHO"},
        {"subject", "Hi\r\x01INTL 2:999/9 2:200/100"},
        {"from", "XC: JAM.ECHO"},
        {"to", "CC: Eve 2:200/999"},
        {"subject", "XP: JAM.ECHO"},
    };
    const struct {
        int mode;
        Area* area;
    } writes[] = {
        {111, net_},  {109, net_},   {111, echo_},  {109, echo_},
        {103, echo_}, {103, local_}, {109, local_},
    };
    for (const char* tpl : {"", "lead.tpl"})
        for (const auto& w : writes)
            for (const auto& v : values) {
                Area* a = w.area;
                const std::string what = std::string(a->echo_id()) + " mode " +
                                         std::to_string(w.mode) + " " + v.field + " " +
                                         ::testing::PrintToString(std::string(v.value)) +
                                         " template '" + tpl + "'";
                const std::uint32_t n = Seed(a);
                const std::size_t before = Count(a);
                Enter(a, n);
                a->settings->template_file = tpl;
                char* field = std::strcmp(v.field, "from") == 0 ? src_.from
                              : std::strcmp(v.field, "to") == 0 ? src_.to
                                                                : src_.subject;
                std::strcpy(field, v.value);
                if (std::strcmp(v.field, "from") == 0) src_.from_display[0] = 0;
                if (std::strcmp(v.field, "to") == 0) src_.to_display[0] = 0;
                // The header menu: edit (a forward: save as it is); then Enter
                // for a carbon-copy question, which must not come.
                if (w.mode == 103) kbd_stuff_key(kDown);
                kbd_stuff_key(kEnter);
                kbd_stuff_key(kEnter);
                MakeMsg(w.mode, src_);
                kbd_clear_stuffed();

                EXPECT_EQ(Count(jam_), 0u) << what;
                EXPECT_EQ(crosspost_questions, 0) << what;
                ASSERT_EQ(Count(a), before + 1) << what;
                const auto m = Stored(a, Newest(a));
                EXPECT_FALSE(HasControl(m->from)) << what;
                EXPECT_FALSE(HasControl(m->to)) << what;
                EXPECT_FALSE(HasControl(m->subject)) << what;
                for (const std::string& l : TextLines(m->text)) {
                    EXPECT_FALSE(StartsNoCase(l, "XC:") || StartsNoCase(l, "XP:") ||
                                 StartsNoCase(l, "CC:"))
                        << what << ": " << l;
                    EXPECT_EQ(l.find("Crossposted"), std::string::npos) << what << ": " << l;
                    // A control line of the stranger's making: the FWD lines
                    // carry the values, on their own line.
                    for (const char* kind : {"\x01INTL", "\x01MSGID", "\x01REPLY"})
                        if (l.rfind(kind, 0) == 0)
                            EXPECT_EQ(l.find("2:999"), std::string::npos) << what << ": " << l;
                }
                a->Close();
            }
}

}  // namespace

namespace {

// The MSGID line of every message the user writes names the user's address,
// whatever the answered or forwarded message's sender was.
TEST_F(HostileWriterTest, TheMsgidNamesTheUsersAddress) {
    const struct {
        int mode;
        Area* from;
        Area* into;
    } cases[] = {
        {103, echo_, local_}, {103, echo_, echo_}, {103, echo_, jam_},
        {111, echo_, echo_},  {109, net_, net_},   {256, local_, local_},
    };
    rec_.switches[Sw::MsgIdLine] = 1;
    for (const auto& c : cases) {
        const std::string what = std::string(c.from->echo_id()) + " -> " +
                                 std::string(c.into->echo_id()) + " mode " + std::to_string(c.mode);
        const std::uint32_t n = Seed(c.from);  // from 2:240/1
        Enter(c.from, n);
        if (c.into != c.from) {
            c.into->Open();
            Areas.SetCurrentById(c.into->cfg().areano);
        }
        if (c.mode == 103) kbd_stuff_key(kDown);
        kbd_stuff_key(kEnter);
        MakeMsg(c.mode, src_);
        kbd_clear_stuffed();
        ASSERT_GE(Count(c.into), 1u) << what;
        const auto m = Stored(c.into, Newest(c.into));
        const char* id = m->text ? std::strstr(m->text, "\x01MSGID: ") : nullptr;
        if (c.into->format() != kFmtJam) ASSERT_NE(id, nullptr) << what;
        if (id)
            EXPECT_EQ(std::strncmp(id + 8, "2:240/5@fidonet ", 16), 0) << what << ": " << id + 1;
        if (m->msgid[0])
            EXPECT_EQ(std::strncmp(m->msgid, "2:240/5@fidonet ", 16), 0)
                << what << ": " << m->msgid;
        if (c.into != c.from) c.into->Close();
        c.from->Close();
    }
}

}  // namespace
