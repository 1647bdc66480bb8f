// The area factory: the driver for an area's format code.
#include "app/vmarea.h"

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

std::unique_ptr<vmo_area> OwnDriver(std::uint32_t format) {
    switch (format) {
        case msgbase_format::separator:
            return std::make_unique<SepArea>();
        case msgbase_format::opus:
        case msgbase_format::fts1:
            return std::make_unique<FidoArea>();
        case msgbase_format::jam:
            return std::make_unique<JamArea>();
        case msgbase_format::squish:
            return std::make_unique<SquishArea>();
        case msgbase_format::hudson:
            return std::make_unique<HudsArea>();
        case msgbase_format::pcboard:
            return std::make_unique<PcbArea>();
        case msgbase_format::wildcat:
            return std::make_unique<WCatArea>();
        case msgbase_format::virebase:
            return std::make_unique<VireArea>();
        case msgbase_format::ezycom:
            return std::make_unique<EzycomArea>();
        case msgbase_format::xbbs:
            return std::make_unique<XbbsArea>();
        default:
            return nullptr;
    }
}

}  // namespace

bool HasAreaDriver(std::uint32_t format) {
    return OwnDriver(format) != nullptr;
}

std::unique_ptr<vmo_area> CreateAreaDriver(std::uint32_t format) {
    std::unique_ptr<vmo_area> driver = OwnDriver(format);
    if (!driver) return nullptr;
    driver->cfg.msgbase = format;
    return driver;
}

std::unique_ptr<Area> NewMsgArea(std::uint32_t format) {
    auto driver = CreateAreaDriver(format);
    if (!driver) return nullptr;
    return std::make_unique<Area>(std::move(driver));
}
