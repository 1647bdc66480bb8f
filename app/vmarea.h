// The area factory: the message-base driver of an area's format code, and a
// new Area owning it.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "app/vearea.h"
#include "vmb3/vmoarea.h"

// The driver for a format code; null for a code that names no format.
std::unique_ptr<vmo_area> CreateAreaDriver(std::uint32_t format);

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
    // A block of the chunk is no longer used; the last one frees the chunk.
    static void give_back(Chunk* chunk);

  private:
    Chunk* chunk_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
};

// A new area (closed, empty lists) with the driver of the format and the
// driver's texts; null for a code that names no format. The driver's settings
// block carries the code. With a room the area is made in it.
std::unique_ptr<Area> NewMsgArea(std::uint32_t format, std::string_view echo_id = {},
                                 std::string_view desc = {}, std::string_view path = {},
                                 AreaRoom* room = nullptr);

// True when the code names a format that has a driver.
bool HasAreaDriver(std::uint32_t format);
