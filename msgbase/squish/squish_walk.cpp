// Squish driver: the bulk walk over the stored messages. The frames of a
// batch of messages are found through the index and read in long runs: as
// they come where the batch lies in file order either way, else in file
// order into a copy that is then handed on in the order asked for.
#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "msgbase/run_reader.h"
#include "msgbase/squish/squish.h"

namespace {

constexpr std::size_t kRun = 1024 * 1024;
// A walk may be stopped after a few messages: its first batch is small.
constexpr std::size_t kFirstBatch = 64, kBatch = 512;
// What a batch read out of order keeps of its messages at most; the ones past
// it are read again when their turn comes.
constexpr std::size_t kBatchBytes = 8 * 1024 * 1024;

constexpr std::size_t kHead = squish::kFrameSize + squish::kMsgHeaderSize;

// One message of a batch: where its frame lies and, in a batch read out of
// order, where its message header, control info and text lie in the copy.
struct batch_message {
    std::uint32_t msgno = 0;
    std::uint32_t offset = 0;
    bool indexed = false;
    bool held = false;
    bool readable = false;
    std::size_t at = 0, ctrl = 0, text = 0;
};

// What one message stores: its message header, and views of its control info
// and text that are valid until the next read.
struct stored_parts {
    std::array<char, squish::kMsgHeaderSize> header{};
    std::string_view ctrl, text;
};

// Reads the message frame at `offset`; false when it is not a sound message
// frame inside the used file of `end` bytes. No more of the control info or
// the text is taken than a load takes of each; a control info cut so is
// copied into `scratch`.
bool read_message(run_reader& sqd, std::uint64_t end, std::uint32_t offset, std::string& scratch,
                  stored_parts& out) {
    if (offset < squish::kBaseSize || std::uint64_t{offset} + kHead > end) return false;
    const auto head = sqd.get(offset, kHead);
    squish::frame_header fh;
    if (head.size() != kHead || !fh.load(head.first(squish::kFrameSize)) ||
        fh.id != squish::kFrameId || fh.type != squish::kFrameMsg ||
        std::uint64_t{offset} + squish::kFrameSize + fh.frame_length > end ||
        fh.frame_length < squish::kMsgHeaderSize || fh.msg_length < squish::kMsgHeaderSize ||
        fh.msg_length > fh.frame_length || fh.ctrl_length > fh.msg_length - squish::kMsgHeaderSize)
        return false;
    std::memcpy(out.header.data(), head.data() + squish::kFrameSize, squish::kMsgHeaderSize);
    const std::size_t max = msgbase_cfg.max_msg_size;
    const std::uint64_t ctrl_ofs = std::uint64_t{offset} + kHead;
    const std::size_t ctrl = std::min<std::size_t>(fh.ctrl_length, max);
    const std::size_t text =
        std::min<std::size_t>(fh.msg_length - squish::kMsgHeaderSize - fh.ctrl_length, max);
    if (ctrl == fh.ctrl_length) {
        // Both in one piece, as they lie.
        const std::string_view both = as_text(sqd.get(ctrl_ofs, std::uint64_t{ctrl} + text));
        out.ctrl = both.substr(0, std::min(ctrl, both.size()));
        out.text = both.substr(out.ctrl.size());
    } else {
        scratch.assign(as_text(sqd.get(ctrl_ofs, ctrl)));
        out.ctrl = scratch;
        out.text = as_text(sqd.get(ctrl_ofs + fh.ctrl_length, text));
    }
    return true;
}

std::string_view header_field(std::string_view hdr, std::size_t at, std::size_t width) {
    const std::string_view f = hdr.substr(at, width);
    return f.substr(0, std::min(f.find('\0'), f.size()));
}

// Hands one message on: from, to and subject lie at 4, 40 and 76 of the
// message header.
bool hand_on(const stored_visitor& visit, std::uint32_t msgno, bool readable,
             std::string_view header, std::string_view ctrl, std::string_view text) {
    stored_message view;
    view.msgno = msgno;
    view.readable = readable;
    std::string_view fields[4];
    if (readable) {
        fields[0] = header_field(header, 4, 36);
        fields[1] = header_field(header, 40, 36);
        fields[2] = header_field(header, 76, 72);
        fields[3] = ctrl;
        view.fields = fields;
        view.text = text;
    }
    return visit(view);
}

}  // namespace

std::size_t SquishArea::walk_stored(std::span<const std::uint32_t> msgnos,
                                    const stored_visitor& visit) {
    if (!data_ || !data_->usable) return vmo_area::walk_stored(msgnos, visit);
    vmo_track t("SquishArea::walk_stored");
    SquishAreaData& d = *data_;
    const std::uint64_t end = std::min<std::uint64_t>(d.base.end_frame, length_of(d.sqd));
    const std::size_t run = walk_run_ ? walk_run_ : kRun;
    // Each reads its first run when first asked.
    run_reader ahead(d.sqd, end, run, false), behind(d.sqd, end, run, true);
    run_reader single(d.sqd, end, 0, false);
    const std::size_t room = walk_run_ ? walk_run_ * 4 : kBatchBytes;
    std::vector<batch_message> batch;
    std::vector<std::size_t> order;
    std::string held, scratch;
    stored_parts parts;
    std::size_t handed = 0;
    std::uint32_t last = 0;  // the place in the index (from 1) of the last number found
    std::size_t size = kFirstBatch;
    for (std::size_t from = 0; from < msgnos.size();
         from += batch.size(), size = std::min(size * 2, kBatch)) {
        const auto part = msgnos.subspan(from, std::min(size, msgnos.size() - from));
        batch.assign(part.size(), batch_message{});
        bool up = true, down = true, any = false;
        std::uint32_t before = 0;  // the frame of the last indexed one
        for (std::size_t i = 0; i < part.size(); ++i) {
            batch_message& m = batch[i];
            m.msgno = part[i];
            // A walk asks for numbers next to each other in the index: the
            // neighbours of the last one found are looked at first.
            std::uint32_t pos = 0;
            for (const std::uint32_t near : {last + 1, last - 1})
                if (last && near >= 1 && near <= d.valid_count &&
                    d.index[near - 1].msgno == m.msgno)
                    pos = near;
            if (!pos) pos = find_index(m.msgno);
            if (!pos) continue;
            last = pos;
            m.offset = d.index[pos - 1].offset;
            m.indexed = true;
            if (any) {
                up = up && m.offset > before;
                down = down && m.offset < before;
            }
            any = true;
            before = m.offset;
        }
        if (up || down) {
            // In file order one way or the other: handed on as read.
            run_reader& runs = up ? ahead : behind;
            for (const batch_message& m : batch) {
                const bool ok = m.indexed && read_message(runs, end, m.offset, scratch, parts);
                ++handed;
                if (!hand_on(visit, m.msgno, ok,
                             std::string_view(parts.header.data(), parts.header.size()), parts.ctrl,
                             parts.text))
                    return handed;
            }
            continue;
        }
        // The frames in file order into a copy, as far as its room goes.
        order.resize(part.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return batch[a].offset < batch[b].offset; });
        held.clear();
        for (const std::size_t i : order) {
            batch_message& m = batch[i];
            if (!m.indexed || held.size() >= room) continue;
            m.held = true;
            m.readable = read_message(ahead, end, m.offset, scratch, parts);
            if (!m.readable) continue;
            m.at = held.size();
            held.append(parts.header.data(), parts.header.size());
            held.append(parts.ctrl);
            held.append(parts.text);
            m.ctrl = parts.ctrl.size();
            m.text = parts.text.size();
        }
        for (batch_message& m : batch) {
            std::string_view hdr, ctrl, text;
            if (m.held && m.readable) {
                const std::string_view bytes(held);
                hdr = bytes.substr(m.at, squish::kMsgHeaderSize);
                ctrl = bytes.substr(m.at + squish::kMsgHeaderSize, m.ctrl);
                text = bytes.substr(m.at + squish::kMsgHeaderSize + m.ctrl, m.text);
            } else if (m.indexed && !m.held) {
                m.readable = read_message(single, end, m.offset, scratch, parts);
                hdr = std::string_view(parts.header.data(), parts.header.size());
                ctrl = parts.ctrl;
                text = parts.text;
            }
            ++handed;
            if (!hand_on(visit, m.msgno, m.readable, hdr, ctrl, text)) return handed;
        }
    }
    return handed;
}
