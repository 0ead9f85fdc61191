#pragma once
// The object-list pages of the frame being built: view 2, the progress
// window of the agent refresh (449) and the "User Information" question of
// the group saves (490).
class CMainFrame;
void RegisterObjectListPages(CMainFrame& frame);
