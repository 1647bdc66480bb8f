// Dates: header date texts and month names parsed, stamps and fields taken
// from the input turned into times and texts, and a format text from the
// input applied to a time.
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_target.h"
#include "lib/date.h"

VRN_FUZZ_TARGET(date) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    parse_date_text(text);
    month_from_name(text);
    std::uint32_t w[6] = {};
    std::memcpy(w, data, size < sizeof w ? size : sizeof w);
    fat_stamp_to_time(w[0]);
    fat_stamp_text(w[0]);
    fat_stamp_text_date_high(w[1]);
    fields_to_time(w[0], w[1], w[2], w[3], w[4], w[5]);
    format_time_iso(w[1]);
    int y = 0, m = 0, d = 0;
    date_from_daynum(static_cast<std::int32_t>(w[2]), y, m, d);
    daynum_from_date(static_cast<std::int16_t>(w[3]), static_cast<std::int16_t>(w[3] >> 16),
                     static_cast<std::int16_t>(w[4]));
    day_of_week(static_cast<std::int16_t>(w[3]), static_cast<std::int16_t>(w[3] >> 16),
                static_cast<std::int16_t>(w[4]));
    std::tm t = time_to_tm(w[5]);
    char buf[64];
    format_time(buf, sizeof buf, text, t);
    char tiny[1];
    format_time(tiny, sizeof tiny, text, t);
    return 0;
}
