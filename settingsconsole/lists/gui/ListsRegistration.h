#pragma once
// The lists-and-users views, dialogs and operations of the settings console.
// The program calls RegisterListsAndUsers before it builds its main frame;
// every frame built afterwards gets them (tests call it the same way).
void RegisterListsAndUsers();
