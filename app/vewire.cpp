#include "app/vewire.h"

#include "app/vcalsort.h"
#include "app/vcaset.h"
#include "app/vcmisc.h"
#include "app/vealst.h"
#include "app/vearea.h"
#include "app/veattrs.h"
#include "app/vectrl.h"
#include "app/vedoss.h"
#include "app/veedit.h"
#include "app/vefile.h"
#include "app/vehdre.h"
#include "app/veinet.h"
#include "app/veline.h"
#include "app/vemenu.h"
#include "app/vemnus.h"
#include "app/vemsgs.h"
#include "app/venode.h"
#include "app/vepick.h"
#include "app/veqwk.h"
#include "app/vereply.h"
#include "app/vesoup.h"
#include "app/vesrch.h"
#include "app/vestate.h"
#include "app/vetext.h"
#include "app/veusrbse.h"
#include "app/veutil.h"
#include "app/veview.h"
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
    writer_menu_hooks.repaint_body = [](MessageRecord& msg) {
        if (!body_view.is_open()) return;
        body_view.use(CurrentArea, &msg, body_view.first_line());
        body_view.paint();
    };
    writer_menu_hooks.make_origin = [](MessageRecord& msg) {
        const AreaSettings* a = CurrentArea ? CurrentArea->settings : nullptr;
        if (!a) return;
        msg.origin[0] = 0;
        MakeOrigin(msg, a->origin, CurrentTearlineSettings().network, CurrentCtrlSettings());
    };
    writer_menu_hooks.make_file_list = [](MessageRecord& msg) { MakeFileList(msg, msg.subject); };
    writer_menu_hooks.run_save_util = [](int n, MessageRecord& msg) { RunExternUtil(msg, n); };

    // The node browser and the address book: list settings from the configuration, book notice.
    NodeBrowserSettings = ConfiguredNodeBrowserStyle();
    AddressbookSettingsStyle = ConfiguredAddressbookStyle();
    InstallAddressbookHooks();

    // Recovery: an end from inside the editor (a signal, a fatal error) keeps its text.
    exit_hooks.keep_editor_text = EditKeepForRecovery;
}
