/*
 * Checks that the area factory gives PCBoard and WildCat areas the matching driver, told apart by
 * dynamic_cast, and that HasAreaDriver reports a driver for both formats.
 */
#include <gtest/gtest.h>

#include "app/vmarea.h"
#include "vmb3/vmopcbd1.h"
#include "vmb3/vmowcat1.h"

namespace {

TEST(AreaFactoryTest, PcboardAndWildcatAreasGetTheirDrivers) {
    auto pcb = NewMsgArea(msgbase_format::pcboard);
    ASSERT_NE(pcb, nullptr);
    EXPECT_NE(dynamic_cast<PcbArea*>(&pcb->driver()), nullptr);
    auto wcat = NewMsgArea(msgbase_format::wildcat);
    ASSERT_NE(wcat, nullptr);
    EXPECT_NE(dynamic_cast<WCatArea*>(&wcat->driver()), nullptr);
    EXPECT_TRUE(HasAreaDriver(msgbase_format::pcboard));
    EXPECT_TRUE(HasAreaDriver(msgbase_format::wildcat));
}

}  // namespace
