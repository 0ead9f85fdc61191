/*
 * Builds one e-mail at a time and hands it to libcurl for delivery over SMTP, then turns a failure
 * into a sentence a person can read. The constructor fixes everything that stays the same between
 * messages, and Send adds the sender, recipients, headers and MIME parts for one transfer and
 * takes the lists off the handle afterwards. While the transfer runs, OnDebug records in
 * SmtpClientState how far the dialogue got and what the server last replied. Describe and Send
 * read that record to choose the wording and to decide whether the next recipient is worth trying.
 * CheckHost must accept the host before a client is built, because the host goes straight into the
 * URL.
 */
#include "mail/SmtpClient.h"

#include <curl/curl.h>

#include <ctime>
#include <mutex>
#include <string_view>

#include "mail/MessageText.h"

namespace mail {

namespace {

// The deleters let Send return early from any step without leaking a list, a MIME tree or the
// handle.
struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;
using MimePtr = std::unique_ptr<curl_mime, MimeDeleter>;

// How far the dialogue got, from the commands libcurl sent.
enum class Stage { kConnect, kHello, kTls, kAuth, kMail, kRcpt, kData };

// Compares without regard to ASCII case by raising only the text, so the prefix must be given in
// upper case: "mail from" matches "MAIL".
bool StartsWith(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Adds a copy of the line. An empty list works too, since libcurl then starts a new one.
bool Append(SlistPtr& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  // On failure libcurl leaves the old list intact, so it stays owned by the caller's pointer and
  // is freed there.
  if (grown == nullptr) return false;
  // For a non-empty list libcurl returns the same head pointer. Without the release, reset would
  // free the very list it is about to hold.
  list.release();
  list.reset(grown);
  return true;
}

// SMTP codes starting with 4 are temporary refusals and those with 5 permanent ones. A last reply
// such as "250 OK" explains no failure and is not quoted.
bool IsErrorReply(const std::string& reply) {
  return reply.size() >= 3 && (reply[0] == '4' || reply[0] == '5');
}

// A non-zero result makes libcurl abort the transfer, so a stop request ends curl_easy_perform
// with an error code.
int OnProgress(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

}  // namespace

// Lives on the heap at a fixed address, because libcurl keeps raw pointers to the struct and to
// its errorBuffer for as long as the handle is used.
struct SmtpClientState {
  std::unique_ptr<CURL, CurlDeleter> curl;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  Stage stage = Stage::kConnect;
  std::string pendingReply;  // lines of a multi-line reply so far
  std::string lastReply;     // the server's last complete reply
  bool quitting = false;     // after a failure libcurl says QUIT; "221 Bye" must not hide the reason
};

namespace {

// Verbose mode stays silent: this callback is the only consumer and keeps the
// server's replies and the verb of each command. Outgoing lines are never
// stored, since AUTH lines carry the password.
int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* state = static_cast<SmtpClientState*>(user);
  // The data libcurl passes is not NUL-terminated, so its size has to go with it.
  std::string_view text(data, size);
  if (type == CURLINFO_HEADER_OUT) {
    // The stage is the latest verb seen, not the furthest: the second EHLO after STARTTLS sets it
    // back to kHello. Lines that match no verb leave it unchanged.
    if (StartsWith(text, "EHLO") || StartsWith(text, "HELO")) state->stage = Stage::kHello;
    else if (StartsWith(text, "STARTTLS")) state->stage = Stage::kTls;
    else if (StartsWith(text, "AUTH")) state->stage = Stage::kAuth;
    else if (StartsWith(text, "MAIL")) state->stage = Stage::kMail;
    else if (StartsWith(text, "RCPT")) state->stage = Stage::kRcpt;
    else if (StartsWith(text, "DATA")) state->stage = Stage::kData;
    else if (StartsWith(text, "QUIT")) state->quitting = true;
  } else if (type == CURLINFO_HEADER_IN && !state->quitting) {
    // One call may bring several reply lines, so the text is cut at each LF. A last piece without
    // LF is taken as a line as well.
    while (!text.empty()) {
      size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
      // Too short to hold a three-digit code.
      if (line.size() < 3) continue;
      // A "-" after the code means more lines follow. "550-No such user" and then "550 Try again"
      // end up as the single lastReply "550-No such user 550 Try again", which still starts with
      // the code IsErrorReply looks at.
      if (line.size() >= 4 && line[3] == '-') {
        state->pendingReply.append(line);
        state->pendingReply += ' ';
      } else {
        state->lastReply = state->pendingReply + std::string(line);
        state->pendingReply.clear();
      }
    }
  }
  // libcurl expects 0 from a debug callback.
  return 0;
}

// An IPv6 address needs brackets in a URL, or its colons would run into the port: "::1" with port
// 25 must become "[::1]:25". A host already in brackets stays as it is.
std::string UrlHost(const std::string& host) {
  if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
  return host;
}

}  // namespace

// Optional brackets are peeled off first, and a colon inside then selects the IPv6 character set.
// So "mail:25" is refused, because "m" is no hex digit, and a port cannot be slipped in with the
// name.
std::string CheckHost(const std::string& host) {
  if (host.empty()) return "no SMTP server is set";
  std::string_view inner(host);
  const bool bracketed = inner.front() == '[';
  if (bracketed) {
    // At least one character must stand between the brackets, so "[" and "[]" are refused here.
    if (inner.size() < 3 || inner.back() != ']') return "the SMTP server name \"" + host + "\" is not valid";
    inner = inner.substr(1, inner.size() - 2);
  }
  const bool ipv6 = inner.find(':') != std::string_view::npos;
  for (char c : inner) {
    const uint8_t b = uint8_t(c);
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    bool ok;
    if (ipv6) {
      ok = hex || c == ':' || c == '.';
    } else {
      // Letters, digits, dots, hyphens, underscores; bytes above ASCII for
      // international names. Anything else could change what the URL means.
      ok = b >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '-' || c == '_';
    }
    if (!ok) return "the SMTP server name \"" + host + "\" is not valid";
  }
  // Brackets are for IPv6 only: "[mail]" passes the character test above but is refused here.
  if (bracketed && !ipv6) return "the SMTP server name \"" + host + "\" is not valid";
  return {};
}

// curl_global_init must not run in two threads at once on every libcurl build; call_once makes
// late callers wait until the first has finished.
void EnsureCurlReady() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Sets the options shared by all messages. libcurl copies string options, so the local url may go
// out of scope, but the error buffer, debug data and stop token are kept as pointers into this
// object.
SmtpClient::SmtpClient(SmtpSettings settings)
    : settings_(std::move(settings)), state_(std::make_unique<SmtpClientState>()) {
  EnsureCurlReady();
  state_->curl.reset(curl_easy_init());
  CURL* c = state_->curl.get();
  // The constructor reports nothing here; Send finds the null handle and returns the failure.
  if (c == nullptr) return;

  const std::string url =
      std::string(settings_.implicitTls ? "smtps://" : "smtp://") + UrlHost(settings_.host) + ":" +
      std::to_string(settings_.port);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(c, CURLOPT_PROXY, "");  // straight to the server, whatever the environment says
  // Keeps libcurl from using signals for its time-outs, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // The option is read as a long from a variable argument list, hence the casts. CURLUSESSL_ALL
  // makes the transfer fail when the server offers no STARTTLS, and Describe words that as
  // CURLE_USE_SSL_FAILED.
  curl_easy_setopt(c, CURLOPT_USE_SSL, settings_.requireTls ? long(CURLUSESSL_ALL) : long(CURLUSESSL_NONE));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, settings_.verifyPeer ? 1L : 0L);
  // 2 asks for the certificate to match the host name; it is switched together with the chain
  // check above.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, settings_.verifyPeer ? 2L : 0L);
  if (!settings_.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings_.caFile.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, settings_.connectSeconds);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, settings_.responseSeconds);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, settings_.messageSeconds);
  if (settings_.authenticate) {
    curl_easy_setopt(c, CURLOPT_USERNAME, settings_.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, settings_.password.c_str());
    // NTLM is named only when this libcurl was built with it; otherwise the login is limited to
    // LOGIN and PLAIN.
    const bool ntlm = settings_.allowNtlm && (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_NTLM);
    curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, ntlm ? "AUTH=NTLM;AUTH=LOGIN;AUTH=PLAIN" : "AUTH=LOGIN;AUTH=PLAIN");
  }
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, state_->errorBuffer);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, OnDebug);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, state_.get());
  // libcurl calls OnDebug only in verbose mode. Without this line stage and lastReply would never
  // change, and every failure would look like one before the recipients.
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  if (settings_.stop.stop_possible()) {
    // libcurl asks at least once a second, also while it waits for a reply.
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    // Points at the member, not at the constructor's argument, so it stays valid as long as the
    // client does.
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &settings_.stop);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }
}

// Defined here because unique_ptr needs the complete SmtpClientState to delete it, and the header
// only declares that type.
SmtpClient::~SmtpClient() = default;

namespace {

// The result code picks the sentence; where the code says too little, the last command sent does.
// One detail is then added, taken from the first source that has any: an error reply of the
// server, libcurl's error buffer, or the general text for the code.
std::string Describe(CURLcode rc, const SmtpClientState& state, const SmtpSettings& settings,
                     const OutgoingMessage& message) {
  const std::string where = "the SMTP server " + settings.host + " port " + std::to_string(settings.port);
  std::string reason;
  // Cleared for failures that are not the server's answer to a command, where an earlier reply
  // would mislead.
  bool replyMatters = true;
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
      reason = "the SMTP server name \"" + settings.host + "\" could not be resolved";
      replyMatters = false;
      break;
    case CURLE_COULDNT_CONNECT:
      reason = "could not connect to " + where;
      replyMatters = false;
      break;
    case CURLE_OPERATION_TIMEDOUT:
      reason = where + " did not answer in time";
      replyMatters = false;
      break;
    case CURLE_LOGIN_DENIED:
      reason = where + " refused the login of user \"" + settings.user + "\"";
      break;
    case CURLE_USE_SSL_FAILED:
      reason = where + " does not offer STARTTLS, and with SSL on the message is never sent in clear text";
      break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
      reason = "the certificate of " + where + " was not accepted";
      replyMatters = false;
      break;
    case CURLE_SSL_CONNECT_ERROR:
      reason = "the TLS connection to " + where + " failed";
      replyMatters = false;
      break;
    default:
      switch (state.stage) {
        case Stage::kMail:
          reason = where + " refused the sender address \"" + message.from + "\"";
          break;
        case Stage::kRcpt:
          // No address is named here, since the caller puts the recipient in front of the reason.
          reason = where + " refused the recipient";
          break;
        case Stage::kData:
          reason = where + " refused the message";
          break;
        default:
          reason = "the SMTP dialogue with " + settings.host + " port " + std::to_string(settings.port) + " failed";
          break;
      }
      break;
  }
  // A refused recipient may read "... refused the recipient: 550 No such user".
  if (replyMatters && IsErrorReply(state.lastReply)) {
    reason += ": " + state.lastReply;
  } else if (state.errorBuffer[0] != '\0') {
    std::string detail = state.errorBuffer;
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
    reason += " (" + detail + ")";
  } else {
    reason += std::string(" (") + curl_easy_strerror(rc) + ")";
  }
  return reason;
}

}  // namespace

// May be called again after success or failure. Whatever fails before the transfer starts is
// reported with beforeRecipients set, because it does not depend on who the recipient is.
bool SmtpClient::Send(const OutgoingMessage& message, SendFailure& failure) {
  failure = SendFailure{};
  CURL* c = state_->curl.get();
  if (c == nullptr) {
    failure.reason = "the mail library could not be started";
    failure.beforeRecipients = true;
    return false;
  }

  SlistPtr recipients;
  for (const std::string& r : message.envelopeTo) {
    if (!Append(recipients, r)) {
      failure.reason = "out of memory";
      failure.beforeRecipients = true;
      return false;
    }
  }
  SlistPtr headers;
  const bool headersOk = Append(headers, "Date: " + FormatMailDate(std::time(nullptr))) &&
                         Append(headers, "From: " + message.from) && Append(headers, "To: " + message.toHeader) &&
                         Append(headers, "Subject: " + EncodeHeaderText(message.subject)) &&
                         Append(headers, "Message-ID: " + MakeMessageId(message.from));

  MimePtr mime(curl_mime_init(c));
  bool mimeOk = headersOk && mime != nullptr;
  if (mimeOk) {
    // Line ends are converted first, since the 7-bit test below expects CRLF text. libcurl copies
    // the data, so body may end with this block.
    const std::string body = ToCrlf(message.body);
    curl_mimepart* text = curl_mime_addpart(mime.get());
    mimeOk = text != nullptr && curl_mime_data(text, body.data(), body.size()) == CURLE_OK &&
             curl_mime_type(text, "text/plain; charset=UTF-8") == CURLE_OK &&
             curl_mime_encoder(text, IsSevenBitText(body) ? "7bit" : "quoted-printable") == CURLE_OK;
  }
  if (mimeOk && message.hasAttachment) {
    curl_mimepart* file = curl_mime_addpart(mime.get());
    // Our own disposition and type lines: the library would put the name in
    // raw, and a non-ASCII name must be encoded.
    SlistPtr partHeaders;
    // The && chain stops at the first failure, and partHeaders then still owns and frees its list.
    // Ownership passes to the part only when curl_mime_headers succeeds with its last argument 1.
    mimeOk = file != nullptr &&
             curl_mime_data(file, message.attachmentBytes.data(), message.attachmentBytes.size()) == CURLE_OK &&
             Append(partHeaders, AttachmentDispositionHeader(message.attachmentName)) &&
             Append(partHeaders, AttachmentTypeHeader(message.attachmentName)) &&
             curl_mime_headers(file, partHeaders.get(), 1) == CURLE_OK &&
             curl_mime_encoder(file, "base64") == CURLE_OK;
    if (mimeOk) partHeaders.release();  // the part owns the list now
  }
  if (!mimeOk) {
    failure.reason = "the message could not be put together (out of memory)";
    failure.beforeRecipients = true;
    return false;
  }

  // The handle and its state serve many messages, so traces of the previous dialogue must go
  // before the next one, or Describe could quote an old reply.
  state_->errorBuffer[0] = '\0';
  state_->stage = Stage::kConnect;
  state_->pendingReply.clear();
  state_->lastReply.clear();
  state_->quitting = false;
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, message.from.c_str());
  // libcurl does not copy this list, so it has to outlive the transfer. By default one refused
  // address fails the whole message, even if others were accepted.
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
  const CURLcode rc = curl_easy_perform(c);
  // The lists die with this call; the handle must not point at them.
  curl_easy_setopt(c, CURLOPT_MIMEPOST, nullptr);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, nullptr);
  if (rc == CURLE_OK) return true;

  failure.reason = Describe(rc, *state_, settings_, message);
  // Relies on the order of the Stage values. A refused MAIL command leaves kMail and gives true; a
  // refused RCPT leaves kRcpt and gives false, so the caller goes on to the next recipient.
  failure.beforeRecipients = state_->stage < Stage::kRcpt;
  return false;
}

}  // namespace mail
