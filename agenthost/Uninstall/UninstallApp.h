#pragma once
// The uninstaller program: runs the dialog for the filer folder it lies in.
class CUninstallApp {
 public:
  int Run(int argc, char** argv);
};
