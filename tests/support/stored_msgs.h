// A *.MSG area of a reader test filled with given messages, made current and
// open. Reply links name positions in the list; a position beyond it stands
// for a number the area does not hold.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/areas/area.h"
#include "app/areas/area_list.h"
#include "msgbase/message.h"

struct StoredMsg {
    const char* from;
    const char* subject;
    const char* text;  // lines ended by "\r"
    std::uint32_t replyto = 0;
    std::uint32_t first_reply = 0;
};

inline Area* MakeStoredArea(const std::filesystem::path& dir, std::uint32_t area_id,
                            const std::vector<StoredMsg>& msgs) {
    auto a = AreaList::NewArea(kFmtFts1);
    std::filesystem::create_directories(dir);
    const std::string echo = dir.filename().string();
    a->set_texts(echo, echo, (dir / "").string());
    a->cfg().areano = area_id;
    a->cfg().type = kTypeEcho;
    Area* p = a.get();
    Areas.Append(std::move(a));
    p->Open();
    std::vector<std::uint32_t> numbers;
    for (const StoredMsg& s : msgs) {
        MessageRecord m;
        CopyField(m.from, s.from);
        CopyField(m.to, "All");
        CopyField(m.subject, s.subject);
        const std::string text = std::string(s.text) + "\r";
        std::memcpy(SetMsgText(m, text.size() + 1), text.c_str(), text.size() + 1);
        p->NewMsgno(m);
        p->driver().save_msg(SAVE_NEW, m);
        numbers.push_back(m.msgno);
    }
    auto number = [&numbers](std::uint32_t pos) -> std::uint32_t {
        if (pos == 0) return 0;
        return pos <= numbers.size() ? numbers[pos - 1] : 1000 + pos;
    };
    for (std::size_t i = 0; i < msgs.size(); ++i) {
        if (!msgs[i].replyto && !msgs[i].first_reply) continue;
        MessageRecord m;
        if (!p->LoadHeader(m, numbers[i])) continue;
        m.replyto = number(msgs[i].replyto);
        m.replies[0] = number(msgs[i].first_reply);
        p->driver().save_hdr(SAVE_EXISTING, m);
    }
    p->Close();
    Areas.SetCurrentById(area_id);
    p->Open();
    return p;
}
