// The area factory: the message-base driver of an area's format code, and a
// new Area that makes it when it first needs it.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "app/areas/area.h"
#include "msgbase/area.h"

// The driver for a format code, with a home of its own whose settings block
// carries the code; null for a code that names no format.
std::unique_ptr<vmo_area> CreateAreaDriver(std::uint32_t format);
// The same over a home that outlives the driver (left as it is).
std::unique_ptr<vmo_area> CreateAreaDriver(std::uint32_t format, vmo_area_home& home);

// Room for many areas made one after another (the list a start loads): each
// area is carved out of a larger block, which is freed with the last area in
// it. The areas may outlive the room; the room is for one thread's areas.
class AreaRoom {
  public:
    struct Chunk;

    AreaRoom() = default;
    AreaRoom(const AreaRoom&) = delete;
    AreaRoom& operator=(const AreaRoom&) = delete;
    ~AreaRoom();

    // size bytes aligned for any object, and the chunk that holds them; null
    // when they do not fit a chunk (the caller takes a block of its own).
    void* take(std::size_t size, Chunk*& from);
    // The block (size bytes at block; none for the room's own hold) of the
    // chunk is no longer used; the last one frees the chunk.
    static void give_back(Chunk* chunk, void* block, std::size_t size);

  private:
    Chunk* chunk_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
};

// A new area (closed, empty lists, no driver yet) with the texts; null for a
// code that names no format. Its settings block carries the code, whose
// driver the area makes when it first needs one. With a room the area is made
// in it.
std::unique_ptr<Area> NewMsgArea(std::uint32_t format, std::string_view echo_id = {},
                                 std::string_view desc = {}, std::string_view path = {},
                                 AreaRoom* room = nullptr);

// True when the code names a format that has a driver.
bool HasAreaDriver(std::uint32_t format);
