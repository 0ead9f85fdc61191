#pragma once
// The console's login request: when a host refuses the current account, the
// remote-administration classes ask the person at the console for an account
// and password for that host (the shared login dialog). The console sets the
// handler once; programs without a person (the server, the tools) leave it
// unset, and every request then counts as cancelled.
#include <functional>
#include <string>

// Fills user (possibly "DOMAIN\name") and password; false when cancelled.
using LoginRequestHandler = std::function<bool(const std::string& server, std::string& user, std::string& password)>;

// Process-wide; an empty handler unsets it.
void SetLoginRequestHandler(LoginRequestHandler handler);

bool HasLoginRequestHandler();

// Asks through the handler; false when cancelled, when no handler is set or
// when the handler gave no user name.
bool RequestLogin(const std::string& server, std::string& user, std::string& password);
