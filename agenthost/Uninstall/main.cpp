// Uninstall: removes the filer whose folder holds this program.
#include "agenthost/Uninstall/UninstallApp.h"

int main(int argc, char** argv) { return CUninstallApp().Run(argc, argv); }
