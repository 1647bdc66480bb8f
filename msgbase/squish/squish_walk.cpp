// Squish driver: the bulk walk over the stored messages. The frames of a
// batch of messages are found through the index and read in file order in
// long runs; the batch is then handed on in the order asked for.
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "msgbase/run_reader.h"
#include "msgbase/squish/squish.h"

namespace {

constexpr std::size_t kRun = 1024 * 1024;
constexpr std::size_t kBatch = 512;
// What a batch keeps of its messages at most; the ones past it are read again
// when their turn comes.
constexpr std::size_t kBatchBytes = 8 * 1024 * 1024;

constexpr std::size_t kHead = squish::kFrameSize + squish::kMsgHeaderSize;

// Where one message of a batch lies in the batch's copy: its message header,
// its control info and its text, back to back.
struct held_message {
    std::uint32_t msgno = 0;
    std::uint32_t offset = 0;
    bool indexed = false;
    bool held = false;
    bool readable = false;
    std::size_t at = 0, ctrl = 0, text = 0;
};

std::string_view header_field(std::string_view hdr, std::size_t at, std::size_t width) {
    const std::string_view f = hdr.substr(at, width);
    return f.substr(0, std::min(f.find('\0'), f.size()));
}

// Appends the message header, control info and text of the message frame at
// `offset` to `out`; false when the frame is not a sound message frame inside
// the used file of `end` bytes.
bool copy_message(run_reader& sqd, std::uint64_t end, std::uint32_t offset, std::string& out,
                  held_message& m) {
    if (offset < squish::kBaseSize || std::uint64_t{offset} + kHead > end) return false;
    const auto head = sqd.get(offset, kHead);
    squish::frame_header fh;
    if (head.size() != kHead || !fh.load(head.first(squish::kFrameSize)) ||
        fh.id != squish::kFrameId || fh.type != squish::kFrameMsg ||
        std::uint64_t{offset} + squish::kFrameSize + fh.frame_length > end ||
        fh.frame_length < squish::kMsgHeaderSize || fh.msg_length < squish::kMsgHeaderSize ||
        fh.msg_length > fh.frame_length || fh.ctrl_length > fh.msg_length - squish::kMsgHeaderSize)
        return false;
    m.at = out.size();
    out.append(as_text(head.subspan(squish::kFrameSize)));
    // No more of the control info or the text than a load takes of each.
    const std::size_t max = msgbase_cfg.max_msg_size;
    const std::uint64_t ctrl_ofs = std::uint64_t{offset} + kHead;
    const std::size_t ctrl = std::min<std::size_t>(fh.ctrl_length, max);
    const std::size_t text =
        std::min<std::size_t>(fh.msg_length - squish::kMsgHeaderSize - fh.ctrl_length, max);
    if (ctrl) out.append(as_text(sqd.get(ctrl_ofs, ctrl)));
    m.ctrl = out.size() - m.at - squish::kMsgHeaderSize;
    if (text) out.append(as_text(sqd.get(ctrl_ofs + fh.ctrl_length, text)));
    m.text = out.size() - m.at - squish::kMsgHeaderSize - m.ctrl;
    return true;
}

}  // namespace

std::size_t SquishArea::walk_stored(std::span<const std::uint32_t> msgnos,
                                    const stored_visitor& visit) {
    if (!data_ || !data_->usable) return vmo_area::walk_stored(msgnos, visit);
    vmo_track t("SquishArea::walk_stored");
    SquishAreaData& d = *data_;
    const std::uint64_t end = std::min<std::uint64_t>(d.base.end_frame, length_of(d.sqd));
    run_reader runs(d.sqd, end, walk_run_ ? walk_run_ : kRun, false);
    run_reader single(d.sqd, end, 0, false);
    const std::size_t room = walk_run_ ? walk_run_ * 4 : kBatchBytes;
    std::vector<held_message> batch;
    std::vector<std::size_t> order;
    std::string held, alone;
    std::size_t handed = 0;
    for (std::size_t from = 0; from < msgnos.size(); from += kBatch) {
        const auto part = msgnos.subspan(from, std::min(kBatch, msgnos.size() - from));
        batch.assign(part.size(), held_message{});
        for (std::size_t i = 0; i < part.size(); ++i) {
            batch[i].msgno = part[i];
            if (const std::uint32_t pos = find_index(part[i])) {
                batch[i].offset = d.index[pos - 1].offset;
                batch[i].indexed = true;
            }
        }
        // The frames in file order, as far as the batch's room goes.
        order.resize(part.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return batch[a].offset < batch[b].offset; });
        held.clear();
        for (const std::size_t i : order) {
            held_message& m = batch[i];
            if (!m.indexed || held.size() >= room) continue;
            m.held = true;
            m.readable = copy_message(runs, end, m.offset, held, m);
        }
        for (held_message& m : batch) {
            std::string_view bytes = held;
            if (m.indexed && !m.held) {
                alone.clear();
                m.readable = copy_message(single, end, m.offset, alone, m);
                bytes = alone;
            }
            stored_message view;
            view.msgno = m.msgno;
            view.readable = m.readable;
            std::string_view fields[4];
            if (m.readable) {
                const std::string_view hdr = bytes.substr(m.at, squish::kMsgHeaderSize);
                // From, to and subject lie at 4, 40 and 76 of the message header.
                fields[0] = header_field(hdr, 4, 36);
                fields[1] = header_field(hdr, 40, 36);
                fields[2] = header_field(hdr, 76, 72);
                fields[3] = bytes.substr(m.at + squish::kMsgHeaderSize, m.ctrl);
                view.fields = fields;
                view.text = bytes.substr(m.at + squish::kMsgHeaderSize + m.ctrl, m.text);
            }
            ++handed;
            if (!visit(view)) return handed;
        }
    }
    return handed;
}
