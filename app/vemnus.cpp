#include "app/vemnus.h"

#include "vall/vwinmenu.h"

ScanMenuHooks scan_menu_hooks;
WriterMenuHooks writer_menu_hooks;
int CurrentScanList = -1;

int AskAreaAction(vmenu&, const char*, const char*, const char*, const char*, bool, const char*,
                  int) {
    return 99;
}
int AskScanAreas(vmenu&, bool) { return 99; }
int AskHeatAreas(vmenu&) { return 99; }
int AskZapAreas(vmenu&) { return 99; }
int AskDropMarks(vmenu&) { return 99; }
int AskCatchupAreas(vmenu&) { return 99; }
int AskCarbonCopy(vmenu&, MessageRecord&) { return 0; }
int AskSaveMsg(vmenu&, MessageRecord&) { return WriterAction::Save; }
int EditHeaderMenu(vmenu&, int, MessageRecord&) { return WriterAction::Drop; }
int ReadMainMenu(vmenu&) { return -1; }
