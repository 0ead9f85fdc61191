#pragma once
// Registers the monitoring-time view and dialog, the file-server list
// dialog, and the list entry dialogs and pickers the member-list editors open.
class CMainFrame;
void RegisterMonitoringTimePages(CMainFrame& frame);
