// Trelvik: run once at the user's next log-on after an upgrade.
#include "QuickReportInstaller.h"

int main() { return setup::RunQuickReportInstaller(); }
