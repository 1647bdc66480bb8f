// JAM driver: the bulk walk over the stored messages, reading the index,
// header and text files in long runs.
#include <algorithm>
#include <memory>
#include <vector>

#include "msgbase/jam/jam.h"
#include "msgbase/run_reader.h"

namespace {

// The words the load puts in front of the data of a subfield it turns into a
// line of the text.
std::string_view line_words(std::uint16_t loid) {
    switch (loid) {
        case jam::SF_SEENBY2D:
            return "SEEN-BY: ";
        case jam::SF_PATH2D:
            return "PATH: ";
        default:
            return jam::line_prefix(loid);
    }
}

constexpr std::size_t kIndexRun = 64 * 1024, kHeaderRun = 256 * 1024, kTextRun = 1024 * 1024;

}  // namespace

std::size_t JamArea::walk_stored(std::span<const std::uint32_t> msgnos,
                                 const stored_visitor& visit) {
    // A netmail load makes control lines of the addresses: such an area is
    // read message by message.
    if (!data_ || !data_->usable || (cfg.type & area_type::netmail))
        return vmo_area::walk_stored(msgnos, visit);
    vmo_track t("JamArea::walk_stored");
    const bool backward = msgnos.size() > 1 && msgnos.back() < msgnos.front();
    auto run = [&](std::size_t normal) { return walk_run_ ? walk_run_ : normal; };
    run_reader jdx(data_->jdx, length_of(data_->jdx), run(kIndexRun), backward);
    run_reader jhr(data_->jhr, length_of(data_->jhr), run(kHeaderRun), backward);
    run_reader jdt(data_->jdt, length_of(data_->jdt), run(kTextRun), backward);
    const std::uint32_t base = base_msgnum();
    std::vector<std::string_view> fields;
    std::size_t handed = 0;
    for (const std::uint32_t n : msgnos) {
        stored_message view;
        view.msgno = n;
        view.readable = false;
        fields.clear();
        std::uint32_t offset = jam::kNone;
        if (n >= base) {
            const auto entry = jdx.get(std::uint64_t{n - base} * jam::kIndexSize, jam::kIndexSize);
            vbytes::ByteReader r(entry);
            r.u32();
            offset = r.u32();
            if (!r.ok()) offset = jam::kNone;
        }
        jam::msg_header h;
        if (offset != jam::kNone && h.load(jhr.get(offset, jam::kMsgHeaderSize)) &&
            h.signature_ok()) {
            vbytes::ByteReader r(
                jhr.get(std::uint64_t{offset} + jam::kMsgHeaderSize, h.subfield_len));
            while (r.remaining() >= jam::kSubfieldHeaderSize) {
                const std::uint16_t loid = r.u16();
                r.u16();
                const std::size_t len = std::min<std::uint64_t>(r.u32(), r.remaining());
                fields.push_back(as_text(r.bytes(len)));
                if (const std::string_view words = line_words(loid); !words.empty())
                    fields.push_back(words);
            }
            view.text = as_text(
                jdt.get(h.offset, std::min<std::uint64_t>(h.txt_len, msgbase_cfg.max_msg_size)));
            view.fields = fields;
            view.readable = true;
        }
        ++handed;
        if (!visit(view)) break;
    }
    return handed;
}
