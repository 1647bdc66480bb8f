// The area factory: the driver for an area's format code.
#include "app/vmarea.h"

#include <cstddef>
#include <new>
#include <string_view>
#include <type_traits>

#include "vmb3/vmoezyc1.h"
#include "vmb3/vmofido1.h"
#include "vmb3/vmohuds1.h"
#include "vmb3/vmojamm1.h"
#include "vmb3/vmopcbd1.h"
#include "vmb3/vmosqsh1.h"
#include "vmb3/vmovire1.h"
#include "vmb3/vmowcat1.h"
#include "vmb3/vmoxbbs1.h"

namespace {

// Calls make with a tag of the driver type of the format; what make returns
// for no type when the code names no format.
template <class Make>
auto WithDriverType(std::uint32_t format, Make make)
    -> decltype(make(std::type_identity<SepArea>{})) {
    switch (format) {
        case msgbase_format::separator:
            return make(std::type_identity<SepArea>{});
        case msgbase_format::opus:
        case msgbase_format::fts1:
            return make(std::type_identity<FidoArea>{});
        case msgbase_format::jam:
            return make(std::type_identity<JamArea>{});
        case msgbase_format::squish:
            return make(std::type_identity<SquishArea>{});
        case msgbase_format::hudson:
            return make(std::type_identity<HudsArea>{});
        case msgbase_format::pcboard:
            return make(std::type_identity<PcbArea>{});
        case msgbase_format::wildcat:
            return make(std::type_identity<WCatArea>{});
        case msgbase_format::virebase:
            return make(std::type_identity<VireArea>{});
        case msgbase_format::ezycom:
            return make(std::type_identity<EzycomArea>{});
        case msgbase_format::xbbs:
            return make(std::type_identity<XbbsArea>{});
        default:
            return {};
    }
}

// Every area block starts with the chunk of an AreaRoom it was carved from;
// null: a block of its own.
struct alignas(std::max_align_t) BlockHead {
    AreaRoom::Chunk* chunk;
};

void FreeBlock(BlockHead* head) {
    if (head->chunk)
        AreaRoom::give_back(head->chunk);
    else
        ::operator delete(head);
}

// An area, its driver and the driver's texts in one allocation: a list of
// 2,000 areas is made and freed with a third of the allocations.
template <class Driver>
class AreaWithDriver final : public Area {
  public:
    static std::unique_ptr<Area> make(std::uint32_t format, std::string_view echo_id,
                                      std::string_view desc, std::string_view path,
                                      AreaRoom* room) {
        static_assert(alignof(AreaWithDriver) <= alignof(BlockHead));
        const std::size_t texts = VStrSet3::storage_size(echo_id, desc, path);
        const std::size_t size = sizeof(BlockHead) + sizeof(AreaWithDriver) + texts;
        AreaRoom::Chunk* chunk = nullptr;
        void* raw = room ? room->take(size, chunk) : nullptr;
        if (!raw) raw = ::operator new(size);
        BlockHead* head = new (raw) BlockHead{chunk};
        char* block = reinterpret_cast<char*>(head + 1);
        AreaWithDriver* made = nullptr;
        try {
            made = new (block) AreaWithDriver;
        } catch (...) {
            FreeBlock(head);
            throw;
        }
        std::unique_ptr<Area> area(made);
        area->cfg().msgbase = format;
        // No texts: no buffer, as a driver starts.
        if (texts > 3)
            area->strings().assign_in(block + sizeof(AreaWithDriver), echo_id, desc, path);
        return area;
    }
    // The block make took, texts included.
    static void operator delete(void* block) { FreeBlock(static_cast<BlockHead*>(block) - 1); }

  private:
    AreaWithDriver() : Area(member_) {}

    Driver member_;
};

}  // namespace

bool HasAreaDriver(std::uint32_t format) {
    return WithDriverType(format, [](auto) { return true; });
}

std::unique_ptr<vmo_area> CreateAreaDriver(std::uint32_t format) {
    std::unique_ptr<vmo_area> driver =
        WithDriverType(format, [](auto type) -> std::unique_ptr<vmo_area> {
            return std::make_unique<typename decltype(type)::type>();
        });
    if (driver) driver->cfg.msgbase = format;
    return driver;
}

std::unique_ptr<Area> NewMsgArea(std::uint32_t format, std::string_view echo_id,
                                 std::string_view desc, std::string_view path, AreaRoom* room) {
    return WithDriverType(format, [&](auto type) -> std::unique_ptr<Area> {
        return AreaWithDriver<typename decltype(type)::type>::make(format, echo_id, desc, path,
                                                                   room);
    });
}

// ---- AreaRoom ----

struct alignas(std::max_align_t) AreaRoom::Chunk {
    // Blocks in use, and one more while the chunk is a room's current one.
    std::size_t holds;
};

namespace {
// About 200 areas of the usual size per chunk.
constexpr std::size_t kChunkBytes = 64 << 10;
constexpr std::size_t kAlign = alignof(std::max_align_t);
}  // namespace

AreaRoom::~AreaRoom() {
    if (chunk_) give_back(chunk_);
}

void* AreaRoom::take(std::size_t size, Chunk*& from) {
    size = (size + kAlign - 1) / kAlign * kAlign;
    if (!chunk_ || size > std::size_t(end_ - next_)) {
        // A block as large as a quarter chunk would waste too much of one.
        if (size > kChunkBytes / 4) return nullptr;
        char* raw = static_cast<char*>(::operator new(kChunkBytes));
        if (chunk_) give_back(chunk_);
        chunk_ = new (raw) Chunk{1};
        next_ = raw + sizeof(Chunk);
        end_ = raw + kChunkBytes;
    }
    void* p = next_;
    next_ += size;
    ++chunk_->holds;
    from = chunk_;
    return p;
}

void AreaRoom::give_back(Chunk* chunk) {
    if (--chunk->holds == 0) ::operator delete(chunk);
}
