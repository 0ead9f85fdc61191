/*
 * Keeps one process-wide login handler behind a mutex and passes on an account only when the
 * handler accepts and names a user.
 */
#include "remoteadmin/LoginRequest.h"

#include <mutex>

namespace {

std::mutex& HandlerMutex() {
  static std::mutex mutex;
  return mutex;
}

LoginRequestHandler& Handler() {
  static LoginRequestHandler handler;
  return handler;
}

}  // namespace

void SetLoginRequestHandler(LoginRequestHandler handler) {
  std::lock_guard<std::mutex> lock(HandlerMutex());
  Handler() = std::move(handler);
}

bool HasLoginRequestHandler() {
  std::lock_guard<std::mutex> lock(HandlerMutex());
  return static_cast<bool>(Handler());
}

bool RequestLogin(const std::string& server, std::string& user, std::string& password) {
  LoginRequestHandler handler;
  {
    std::lock_guard<std::mutex> lock(HandlerMutex());
    // Copied so the handler runs without the lock; it may wait long or set another handler without
    // a deadlock.
    handler = Handler();
  }
  if (!handler) return false;
  // Local strings keep the caller's values unchanged on a cancelled request.
  std::string givenUser;
  std::string givenPassword;
  // The dialog's OK needs a user name; a handler that returns none did not
  // log on.
  if (!handler(server, givenUser, givenPassword) || givenUser.empty()) return false;
  user = std::move(givenUser);
  password = std::move(givenPassword);
  return true;
}
