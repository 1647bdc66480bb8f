// Surroundings of a writer test: the reader's surroundings with JAM, Squish
// and *.MSG areas of the test's own, an editor-settings object, and a
// composition step that records the message it is given and answers for the
// editor (its action and the areas of the cross-post lines).
#pragma once

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/config/editor_settings.h"
#include "app/reader/view.h"
#include "app/text/message_load.h"
#include "app/write/compose.h"
#include "app/write/writer.h"
#include "msgbase/jam/jam.h"
#include "msgbase/squish/squish.h"
#include "tests/support/reader_env.h"

namespace writer_env {

inline constexpr vkey kEnter = 0x1C0D, kDown = 0x5000, kEsc = 0x011B, kYes = 0x1579;

// What the composition step saw of the new message, and how it answers.
struct ComposeStub {
    int calls = 0;
    int mode = 0;
    std::unique_ptr<MessageFields> msg;
    int action = -1;  // -1: leave the writer's action alone
    std::vector<std::uint32_t> xpost;
    bool kept = false;  // what it returns: the edit file keeps the text until stored
};
inline ComposeStub compose;

inline bool StubCompose(int mode, int& action, int&, int&, CrossPostList& xpost, MessageRecord& msg,
                        MessageRecord&, const MessageRecord&) {
    ++compose.calls;
    compose.mode = mode;
    compose.msg = std::make_unique<MessageFields>(msg.fields());
    if (compose.action >= 0) action = compose.action;
    if (!compose.xpost.empty()) {
        xpost.areas = compose.xpost;
        xpost.active = true;
    }
    return compose.kept;
}

// Areas opened, in order (the settings hook runs on every first open).
inline std::vector<std::string> opened;
inline AreaSettings* (*make_settings_before)(Area&) = nullptr;

struct Src {
    const char* from = "Some Body";
    const char* to = "Other Person";
    const char* subject = "Hello";
    ftn_addr orig{2, 240, 1, 0};
    ftn_addr dest{2, 240, 5, 0};
    std::uint32_t attr0 = ftn_attr::w0::LOC;
    const char* msgid = "2:240/1 0badcafe";
};

}  // namespace writer_env

class WriterEnvTest : public ReaderEnvTest {
  protected:
    using w0 = ftn_attr::w0;
    using w1 = ftn_attr::w1;
    using Src = writer_env::Src;
    static constexpr vkey kEnter = writer_env::kEnter, kDown = writer_env::kDown,
                          kEsc = writer_env::kEsc;
    static writer_env::ComposeStub& compose_stub() { return writer_env::compose; }

    void SetUp() override {
        ReaderEnvTest::SetUp();
        saved_es_ = editor_settings;
        editor_settings = &es_;
        JamInit(false);
        SquishInit("", 0, false, squish::REUSE_SPLIT, 2);
        rec_.paths.home_path = root_.string() + "/";
        rec_.ident.akas = {ConfigAka{{2, 240, 5, 0}, "fidonet", 0}};
        rec_.ident.users = {ConfigUser{"Sys Op", {}}};
        rec_.switches[Sw::DeleteAskOriginal] = 0;
        rec_.editor_kw.zonegate = 0;
        rec_.ident.addrbook_collect = 0;
        writer_env::compose = writer_env::ComposeStub{};
        writer_compose = writer_env::StubCompose;
        // The header form is taken as the writer filled it, as the stub answers
        // for the editor.
        writer_menu_hooks.edit_header = [](MessageRecord&, int) { return true; };
        writer_env::opened.clear();
        writer_env::make_settings_before = area_hooks.make_settings;
        area_hooks.make_settings = [](Area& a) {
            writer_env::opened.emplace_back(a.echo_id());
            return writer_env::make_settings_before(a);
        };
    }
    void TearDown() override {
        writer_compose = nullptr;
        writer_env::compose = writer_env::ComposeStub{};
        header_view.use(nullptr, nullptr);
        body_view.use(nullptr, nullptr, 0);
        ReaderEnvTest::TearDown();
        JamExit();
        SquishExit();
        editor_settings = saved_es_;
    }

    Area* AddArea(const char* echo, std::uint32_t format, std::uint32_t type) {
        auto a = AreaList::NewArea(format);
        const std::filesystem::path p = root_ / echo;
        std::string path = p.string();
        if (format == kFmtFts1) {
            std::filesystem::create_directories(p);
            path += "/";
        }
        a->set_texts(echo, echo, path);
        a->cfg().areano = next_id_++;
        a->cfg().type = type;
        a->cfg().msgbase = format;
        a->cfg().aka = ftn_addr{2, 240, 5, 0};
        a->cfg().attr.word[0] = w0::LOC;
        Area* r = a.get();
        Areas.Append(std::move(a));
        return r;
    }
    long Index(const Area* a) const { return Areas.IndexById(a->cfg().areano); }

    std::uint32_t Seed(Area* a, const Src& s = {}) {
        const bool was_open = a->is_open();
        if (!was_open) a->Open();
        MessageRecord m;
        CopyField(m.from, s.from);
        CopyField(m.to, s.to);
        CopyField(m.subject, s.subject);
        m.orig = m.orig_stored = s.orig;
        m.dest = m.dest_stored = s.dest;
        m.attr.word[0] = s.attr0;
        m.written = 1600000000;
        CopyField(m.msgid, s.msgid);
        const std::string text = std::string("\x01MSGID: ") + s.msgid + "\rHello\r";
        std::memcpy(SetMsgText(m, text.size() + 1), text.c_str(), text.size() + 1);
        a->NewMsgno(m);
        a->SaveMsg(SAVE_NEW, m);
        if (!was_open) a->Close();
        return m.msgno;
    }

    // The reader in the area with the message loaded as the source.
    void Enter(Area* a, std::uint32_t msgno) {
        Areas.SetCurrentById(a->cfg().areano);
        if (!a->is_open()) a->Open();
        reader.home_area_id = a->cfg().areano;
        ASSERT_TRUE(LoadMsgText(*a, src_, msgno, 79, 0));
    }

    // Runs the writer; the header menu is answered "save without editing",
    // and Yes to saving a message with no text typed where that is asked.
    // The menu's own answers must all be read.
    void Write(int mode, std::initializer_list<vkey> then = {}) {
        if (mode != 101) {
            kbd_stuff_key(kDown);
            kbd_stuff_key(kEnter);
            if (mode != 512 && mode != 103) kbd_stuff_key(writer_env::kYes);
        }
        for (vkey k : then) kbd_stuff_key(k);
        MakeMsg(mode, src_);
        EXPECT_LE(the_keyboard.stuffed.size(), then.size())
            << "the editing menu's answers were not all read, mode " << mode;
    }

    static std::uint32_t Newest(Area* a) { return a->msgno_list.at(a->msgno_list.count()); }
    // Header and raw text of a stored message.
    static std::unique_ptr<MessageRecord> Stored(Area* a, std::uint32_t msgno) {
        auto m = std::make_unique<MessageRecord>();
        const bool was_open = a->is_open();
        if (!was_open) a->Open();
        a->LoadMsg(*m, msgno);
        if (!was_open) a->Close();
        return m;
    }
    static std::size_t Count(Area* a) {
        const bool was_open = a->is_open();
        if (!was_open) a->Open();
        const std::size_t n = a->msgno_list.count();
        if (!was_open) a->Close();
        return n;
    }
    static std::size_t Occurrences(const char* text, const char* what) {
        std::size_t n = 0;
        for (const char* p = text ? std::strstr(text, what) : nullptr; p;
             p = std::strstr(p + 1, what))
            ++n;
        return n;
    }

    EditorSettings es_;
    EditorSettings* saved_es_ = nullptr;
    MessageRecord src_;
};
