// The area factory: the driver for an area's format code.
#include "app/areas/driver_factory.h"

#include <cstddef>
#include <new>
#include <string_view>
#include <type_traits>

#if defined(__SANITIZE_ADDRESS__)
#define VRN_ROOM_WATCHED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VRN_ROOM_WATCHED 1
#endif
#endif
#if defined(VRN_ROOM_WATCHED)
#include <sanitizer/asan_interface.h>
#endif

#include "msgbase/adept/adept.h"
#include "msgbase/ezycom/ezycom.h"
#include "msgbase/fido/fido.h"
#include "msgbase/hudson/hudson.h"
#include "msgbase/hudson/virebase.h"
#include "msgbase/jam/jam.h"
#include "msgbase/pcboard/pcboard.h"
#include "msgbase/squish/squish.h"
#include "msgbase/wildcat/wildcat.h"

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
    std::size_t bytes;  // the block's size, this head included
};

void FreeBlock(BlockHead* head) {
    if (head->chunk)
        AreaRoom::give_back(head->chunk, head, head->bytes);
    else
        ::operator delete(head);
}

// An area, its home and the texts in one allocation: a list of 2,000 areas
// is made and freed with a third of the allocations. The driver, made when
// the area first needs it, is an allocation of its own.
class AreaWithHome final : public Area {
  public:
    static std::unique_ptr<Area> make(std::uint32_t format, std::string_view echo_id,
                                      std::string_view desc, std::string_view path,
                                      AreaRoom* room) {
        static_assert(alignof(AreaWithHome) <= alignof(BlockHead));
        const std::size_t texts = VStrSet3::storage_size(echo_id, desc, path);
        const std::size_t size = sizeof(BlockHead) + sizeof(AreaWithHome) + texts;
        AreaRoom::Chunk* chunk = nullptr;
        void* raw = room ? room->take(size, chunk) : nullptr;
        if (!raw) raw = ::operator new(size);
        BlockHead* head = new (raw) BlockHead{chunk, size};
        char* block = reinterpret_cast<char*>(head + 1);
        AreaWithHome* made = nullptr;
        try {
            made = new (block) AreaWithHome;
        } catch (...) {
            FreeBlock(head);
            throw;
        }
        std::unique_ptr<Area> area(made);
        area->cfg().msgbase = format;
        // No texts: no buffer, as a driver starts.
        if (texts > 3) area->strings().assign_in(block + sizeof(AreaWithHome), echo_id, desc, path);
        return area;
    }
    // The block make took, texts included.
    static void operator delete(void* block) { FreeBlock(static_cast<BlockHead*>(block) - 1); }

    ~AreaWithHome() override { EndDriver(); }

  private:
    AreaWithHome() : Area(own_home_) {}

    vmo_area_home own_home_;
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

std::unique_ptr<vmo_area> CreateAreaDriver(std::uint32_t format, vmo_area_home& home) {
    return WithDriverType(format, [&](auto type) -> std::unique_ptr<vmo_area> {
        return std::make_unique<typename decltype(type)::type>(home);
    });
}

std::unique_ptr<Area> NewMsgArea(std::uint32_t format, std::string_view echo_id,
                                 std::string_view desc, std::string_view path, AreaRoom* room) {
    if (!HasAreaDriver(format)) return nullptr;
    return AreaWithHome::make(format, echo_id, desc, path, room);
}

// ---- AreaRoom ----
//
// Under the address sanitizer a chunk's bytes that no area holds are marked
// unusable, with a gap after each block: an area's overrun into the next, or a
// use of a freed one, is reported as it is for blocks of their own.

struct alignas(std::max_align_t) AreaRoom::Chunk {
    // Blocks in use, and one more while the chunk is a room's current one.
    std::size_t holds;
};

namespace {
// About 350 areas of the usual size per chunk.
constexpr std::size_t kChunkBytes = 64 << 10;
constexpr std::size_t kAlign = alignof(std::max_align_t);
}  // namespace

namespace {
#if defined(VRN_ROOM_WATCHED)
constexpr std::size_t kGap = kAlign;
void Unusable(const void* p, std::size_t n) {
    ASAN_POISON_MEMORY_REGION(p, n);
}
void Usable(const void* p, std::size_t n) {
    ASAN_UNPOISON_MEMORY_REGION(p, n);
}
#else
constexpr std::size_t kGap = 0;
void Unusable(const void*, std::size_t) {}
void Usable(const void*, std::size_t) {}
#endif
}  // namespace

AreaRoom::~AreaRoom() {
    if (chunk_) give_back(chunk_, nullptr, 0);
}

void* AreaRoom::take(std::size_t size, Chunk*& from) {
    const std::size_t room = (size + kAlign - 1) / kAlign * kAlign + kGap;
    if (!chunk_ || room > std::size_t(end_ - next_)) {
        // A block as large as a quarter chunk would waste too much of one.
        if (room > kChunkBytes / 4) return nullptr;
        char* raw = static_cast<char*>(::operator new(kChunkBytes));
        if (chunk_) give_back(chunk_, nullptr, 0);
        chunk_ = new (raw) Chunk{1};
        next_ = raw + sizeof(Chunk);
        end_ = raw + kChunkBytes;
        Unusable(next_, static_cast<std::size_t>(end_ - next_));
    }
    void* p = next_;
    Usable(p, size);
    next_ += room;
    ++chunk_->holds;
    from = chunk_;
    return p;
}

void AreaRoom::give_back(Chunk* chunk, void* block, std::size_t size) {
    if (block) Unusable(block, size);
    if (--chunk->holds != 0) return;
    Usable(chunk, kChunkBytes);
    ::operator delete(chunk);
}
