// The system library's commands over tables and values, timers, dates,
// plugins and object data (the error, console and program commands are in
// system_library.h).
#pragma once

#include "core/errors/error_codes.h"

struct vcState;

// t[0], t[1], ... of the table at index while not Nil; with
// stopAtEmptyString also up to the first empty string.
int CountListItems(vcState* L, int index, int stopAtEmptyString);
// Sorts t[0] .. t[n - 1] of the table at `table` (an absolute index) in
// place, as Sort does without a comparison function. 0 or ERR_SORTFUNC.
int SortTableList(vcState* L, int table, int n);
// Pushes one table per loaded plugin, from 0 in list order (GetPlugins,
// GetVersion's "plugins").
void PushPluginTable(vcState* L);

// Tables and values.
int CmdListItems(vcState* L);
int CmdTableItems(vcState* L);
int CmdIsTableEmpty(vcState* L);
int CmdInsertItem(vcState* L);
int CmdRemoveItem(vcState* L);
int CmdConcat(vcState* L);
int CmdPack(vcState* L);
int CmdUnpack(vcState* L);
int CmdNextItem(vcState* L);
int CmdPairs(vcState* L);
int CmdIPairs(vcState* L);
int CmdForEach(vcState* L);
int CmdForEachI(vcState* L);
int CmdCopyTable(vcState* L);
int CmdSort(vcState* L);
int CmdRawGet(vcState* L);
int CmdRawSet(vcState* L);
int CmdRawEqual(vcState* L);
int CmdGetMetaTable(vcState* L);
int CmdSetMetaTable(vcState* L);
int CmdHaveItem(vcState* L);
int CmdIsNil(vcState* L);
int CmdGetType(vcState* L);
int CmdIIf(vcState* L);
int CmdIncreasePointer(vcState* L);
int CmdDecreasePointer(vcState* L);
int CmdCollectGarbage(vcState* L);
int CmdGCInfo(vcState* L);

// Timers and waiting.
int CmdStartTimer(vcState* L);
int CmdStopTimer(vcState* L);
int CmdPauseTimer(vcState* L);
int CmdResumeTimer(vcState* L);
int CmdResetTimer(vcState* L);
int CmdGetTimer(vcState* L);
int CmdWaitTimer(vcState* L);
int CmdWait(vcState* L);

// Dates and times.
int CmdGetDate(vcState* L);
int CmdGetTime(vcState* L);
int CmdGetWeekday(vcState* L);
int CmdGetDateNum(vcState* L);
int CmdGetTimestamp(vcState* L);
int CmdGetTimeZone(vcState* L);
int CmdMakeDate(vcState* L);
int CmdParseDate(vcState* L);
int CmdValidateDate(vcState* L);
int CmdCompareDates(vcState* L);
int CmdDateToTimestamp(vcState* L);
int CmdTimestampToDate(vcState* L);
int CmdDateToUTC(vcState* L);
int CmdUTCToDate(vcState* L);

// System information, constants, URLs, notifications, catalogs.
int CmdGetSystemInfo(vcState* L);
int CmdGetSystemLanguage(vcState* L);
int CmdGetSystemCountry(vcState* L);
int CmdGetLanguageInfo(vcState* L);
int CmdGetCountryInfo(vcState* L);
int CmdGetApplicationInfo(vcState* L);
int CmdGetMemoryInfo(vcState* L);
int CmdGetConstant(vcState* L);
int CmdOpenURL(vcState* L);
int CmdBeep(vcState* L);
int CmdShowNotification(vcState* L);
int CmdOpenCatalog(vcState* L);
int CmdGetCatalogString(vcState* L);
int CmdCloseCatalog(vcState* L);
// The commands of other platforms: ERR_UNSUPPORTEDFEAT whatever the arguments.
int CmdNotOnThisPlatform(vcState* L);

// Requesters.
int CmdSystemRequest(vcState* L);
int CmdListRequest(vcState* L);
int CmdStringRequest(vcState* L);
int CmdColorRequest(vcState* L);
int CmdFontRequest(vcState* L);
int CmdPathRequest(vcState* L);
int CmdFileRequest(vcState* L);

// Clipboard.
int CmdPeekClipboard(vcState* L);
int CmdGetClipboard(vcState* L);
int CmdSetClipboard(vcState* L);
int CmdClearClipboard(vcState* L);
struct vcClipboardData;
// GetClipboard's picture as a new brush with an automatic id: pushes the
// format and the id (2), or frees the picture and returns the error.
int PushClipboardBrush(vcState* L, vcClipboardData* data);
// The brush of the id at the argument as the picture to offer. 0 or the
// brush lookup's error.
vcErrorCode ReadClipboardBrush(vcState* L, int index, vcClipboardData* data);

// Preferences.
int CmdSavePrefs(vcState* L);
int CmdLoadPrefs(vcState* L);
int CmdDeletePrefs(vcState* L);

// Plugins and object data.
int CmdHavePlugin(vcState* L);
int CmdLoadPlugin(vcState* L);
int CmdEnablePlugin(vcState* L);
int CmdDisablePlugin(vcState* L);
int CmdGetPlugins(vcState* L);
int CmdHaveObject(vcState* L);
int CmdGetObjects(vcState* L);
int CmdGetObjectType(vcState* L);
int CmdHaveObjectData(vcState* L);
int CmdGetObjectData(vcState* L);
int CmdSetObjectData(vcState* L);
int CmdClearObjectData(vcState* L);
int CmdCopyObjectData(vcState* L);
