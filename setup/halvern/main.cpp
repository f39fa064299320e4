// Halvern: upgrades the installation from the medium it runs from. The command line is
// ignored.
#include "UpgradeDlg.h"
#include "win/window.h"

int main() { return halvern::RunHalvern(SW_SHOWNORMAL); }
