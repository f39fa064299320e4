// What the add-in's report functions, and the programs built on the same code (the
// report wizard, the quick-report tools, the setup tools), use of the add-in core, in one
// header:
//
// - the add-in object (TavWordAddinObject.h): the word processor's application, the
//   resource library, the busy flag, the units holder, the application events'
//   subscription, the bars, the summary-table list, the control program ids' connections
//   (ConnectIRViewer, ConnectProfile, ConnectHistogram, ConnectPhoto), the dispatcher
//   ExecCommand and its command codes (CommandDispatch.h), CellNameToIndex;
// - the scope guards: CAppEventsPause (AppEvents.h) and CBarsBusyGuard (AddinBars.h);
// - the dialogs: CProgressDlg, CUnitsDlg, CDbSettingsDlg;
// - documents and controls: CTempDoc, SetDocTempUnit and SetDocDistUnit with the report
//   marker, CEmbeddedCtrl and CEmbeddedCtrlEnum, InsertControl, RandomId;
// - settings, texts and formatting: CSettingsKey (with GetInstallPath and
//   SetQuickReportOpenCommand), QueryRegValue, HasImageDatabase, LocateResourceDll and
//   LocateResourceDllDev, LoadResText, PrepareFilterString, CValueFormatter, and the Quick
//   Insert template record QITemplate.
#pragma once

#include "AddinBars.h"
#include "AppEvents.h"
#include "CommandDispatch.h"
#include "ControlInsert.h"
#include "DialogText.h"
#include "DocProperties.h"
#include "ProgressDlg.h"
#include "QuickInsert.h"
#include "RandomId.h"
#include "SmallDialogs.h"
#include "TavWordAddinObject.h"
#include "TempDoc.h"
#include "UserFolders.h"
#include "embedded/EmbeddedCtrl.h"
#include "insertctrl/InsertCtrl.h"
#include "resmodule/ResourceLocator.h"
#include "resmodule/ValueFormatter.h"
#include "settings/SettingsKey.h"
