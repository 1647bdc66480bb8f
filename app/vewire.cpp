/*
 * Connects the program's modules by running their hook installers one after another, from the
 * screen helpers to the writer's menus. No result is returned or tested, so a caller learns
 * nothing here about an installer that did not succeed. A module that gains an installer needs its
 * header included here and a call added in WireProgram, or this start-up path will not run it.
 */
#include "app/vewire.h"

#include "app/vcalsort.h"
#include "app/vcaset.h"
#include "app/vcmisc.h"
#include "app/vealst.h"
#include "app/veattrs.h"
#include "app/vehdre.h"
#include "app/veinet.h"
#include "app/veline.h"
#include "app/vemenu.h"
#include "app/vemnus.h"
#include "app/venode.h"
#include "app/vepick.h"
#include "app/veqwk.h"
#include "app/vereply.h"
#include "app/vesoup.h"
#include "app/vesrch.h"
#include "app/vestate.h"
#include "app/vetext.h"
#include "app/veutil.h"
#include "app/vewait.h"
#include "app/vexlat.h"

void WireProgram() {
    InstallScreenUtilHooks();
    InstallAreaDriverHooks();
    InstallAreaSortHooks();
    InstallAreaScreenHooks();
    InstallQuestionMenuHooks();
    InstallAreaSettingsHooks();
    InstallLineModelHooks();
    InstallCharsetHooks();
    InstallInternetHooks();
    InstallTextHooks();
    InstallReplyHooks();
    InstallAttrHooks();
    InstallPickListHooks();
    InstallHeaderEditorHooks();
    InstallNodelistHooks();
    InstallRunStateHooks();
    InstallUtilityHooks();
    InstallQwkHooks();
    InstallSoupHooks();
    InstallSearchHooks();

    // The writer's save and editing menus: body repaint, new origin, file list, save tools.
    InstallWriterMenuHooks();
}
