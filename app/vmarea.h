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

// A new area (closed, empty lists) with the driver of the format and the
// driver's texts; null for a code that names no format. The driver's settings
// block carries the code.
std::unique_ptr<Area> NewMsgArea(std::uint32_t format, std::string_view echo_id = {},
                                 std::string_view desc = {}, std::string_view path = {});

// True when the code names a format that has a driver.
bool HasAreaDriver(std::uint32_t format);
