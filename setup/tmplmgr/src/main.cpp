// TavTmplMgr: repairs the report templates of a folder the user chooses. The command line
// is ignored.
#include "TemplateUtilityDlg.h"

int main() { return tmplmgr::RunTemplateUtility(SW_SHOWNORMAL); }
