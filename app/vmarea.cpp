#include "app/vmarea.h"

#include "vmb3/vmofido1.h"
#if __has_include("vmb3/vmojamm1.h")
#include "vmb3/vmojamm1.h"
#define VRN_HAVE_JAM 1
#endif
#if __has_include("vmb3/vmohuds1.h")
#include "vmb3/vmohuds1.h"
#define VRN_HAVE_HUDSON 1
#endif
#if __has_include("vmb3/vmosqsh1.h")
#include "vmb3/vmosqsh1.h"
#define VRN_HAVE_SQUISH 1
#endif
#if __has_include("vmb3/vmoezyc1.h")
#include "vmb3/vmoezyc1.h"
#define VRN_HAVE_EZYCOM 1
#endif
#if __has_include("vmb3/vmoxbbs1.h")
#include "vmb3/vmoxbbs1.h"
#define VRN_HAVE_XBBS 1
#endif
#if __has_include("vmb3/vmovire1.h")
#include "vmb3/vmovire1.h"
#define VRN_HAVE_VIREBASE 1
#endif

namespace {

// Holds the place of a format whose driver is still to come: every operation
// does nothing and touches no file.
class PendingArea : public SepArea {};

std::unique_ptr<vmo_area> OwnDriver(std::uint32_t format) {
    switch (format) {
        case msgbase_format::separator:
            return std::make_unique<SepArea>();
        case msgbase_format::opus:
        case msgbase_format::fts1:
            return std::make_unique<FidoArea>();
#ifdef VRN_HAVE_JAM
        case msgbase_format::jam:
            return std::make_unique<JamArea>();
#endif
#ifdef VRN_HAVE_SQUISH
        case msgbase_format::squish:
            return std::make_unique<SquishArea>();
#endif
#ifdef VRN_HAVE_HUDSON
        case msgbase_format::hudson:
            return std::make_unique<HudsArea>();
#endif
#ifdef VRN_HAVE_VIREBASE
        case msgbase_format::virebase:
            return std::make_unique<VireArea>();
#endif
#ifdef VRN_HAVE_EZYCOM
        case msgbase_format::ezycom:
            return std::make_unique<EzycomArea>();
#endif
#ifdef VRN_HAVE_XBBS
        case msgbase_format::xbbs:
            return std::make_unique<XbbsArea>();
#endif
        default:
            return nullptr;
    }
}

bool KnownFormat(std::uint32_t format) {
    switch (format) {
        case msgbase_format::hudson:
        case msgbase_format::virebase:
        case msgbase_format::jam:
        case msgbase_format::squish:
        case msgbase_format::opus:
        case msgbase_format::fts1:
        case msgbase_format::ezycom:
        case msgbase_format::pcboard:
        case msgbase_format::wildcat:
        case msgbase_format::xbbs:
        case msgbase_format::separator:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool HasAreaDriver(std::uint32_t format) {
    return OwnDriver(format) != nullptr;
}

std::unique_ptr<vmo_area> CreateAreaDriver(std::uint32_t format) {
    if (!KnownFormat(format)) return nullptr;
    std::unique_ptr<vmo_area> driver = OwnDriver(format);
    if (!driver) driver = std::make_unique<PendingArea>();
    driver->cfg.msgbase = format;
    return driver;
}

std::unique_ptr<Area> NewMsgArea(std::uint32_t format) {
    auto driver = CreateAreaDriver(format);
    if (!driver) return nullptr;
    return std::make_unique<Area>(std::move(driver));
}
