#pragma once
// Plugs the agent and file-server configuration into the settings console:
// the object-list wizard behind the list and policy views, and the dialogs
// the main frame opens for the agent view.
void RegisterAgentConfiguration();
