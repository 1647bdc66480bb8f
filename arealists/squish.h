// The words of a Squish configuration that the Squish reader acts on.
#pragma once

#include <cstdint>
#include <span>

enum class SquishWord {
    EchoArea,
    BadArea,
    DupeArea,
    NetArea,
    LocalArea,
    Include,
    Origin,
    AreasBbs,
    Address
};

struct SquishKeyword {
    const char* word;
    std::uint16_t hash;
    SquishWord what;
};

std::span<const SquishKeyword> squish_keywords();
