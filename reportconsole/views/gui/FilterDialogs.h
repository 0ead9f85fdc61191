#pragma once
// Puts the filter dialogs behind the main frame's filter commands: the
// filter picker for the users, file servers, directories, processes, file
// names and events boxes, and the time-span dialog for the period box.
class CMainFrame;

void InstallFilterDialogs(CMainFrame& frame);
