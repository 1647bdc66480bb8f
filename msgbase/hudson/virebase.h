// The Virebase message base: the program's own Hudson-like base with 500
// boards and 32-bit message numbers in ".dat" files. The driver is the Hudson
// driver over the Virebase layout; this header offers its class and format
// functions.
#pragma once

#include <cstdint>
#include <string_view>

#include "msgbase/hudson/hudson.h"

using VireWideData = HudsWideData;

class VireArea : public HudsArea {
  public:
    VireArea();
    explicit VireArea(vmo_area_home& home);
};

// The Virebase format functions. The base-wide data lives from VireWideInit to
// VireExit; user_number -1 looks the first user name up (and adds it).
void VireWideInit(std::string_view base_dir, std::string_view export_dir, std::int32_t user_number);
void VireExit();
void virebase_wide_open();
void virebase_wide_close();
// The base-wide data, or null before VireWideInit.
VireWideData* VireWide();
