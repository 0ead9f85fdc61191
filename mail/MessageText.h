#pragma once
// Text rules of an outgoing message: how the recipient text is split, which
// addresses may reach the SMTP dialogue, and how header and body text are put
// into a form every mail server accepts (7-bit headers, CRLF line ends).
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

// Removes spaces and tabs at both ends. CR and LF stay, so an address that
// carries them is refused rather than silently repaired.
std::string TrimBlanks(std::string_view text);

// Splits a recipient text at ",": every piece before a "," is a recipient
// (possibly empty); the piece after the last "," is one more unless it is
// blank. Each piece is trimmed. An empty text gives no recipient.
std::vector<std::string> SplitRecipients(std::string_view text);

// Empty when the address may be handed to the server; otherwise why not.
// An address with CR, LF, NUL, "<" or ">" could end its SMTP command early
// and smuggle another one in.
std::string CheckAddress(std::string_view address);

// The subject with every CR and LF turned into a blank.
std::string CleanSubject(std::string_view subject);

// Header value for Subject: plain when it is short printable ASCII, else
// RFC 2047 "B" encoded words of UTF-8, each at most 75 characters, folded
// with CRLF and a blank; a UTF-8 sequence is never split between two words.
std::string EncodeHeaderText(std::string_view text);

// Every line end (CRLF, lone LF, lone CR) as CRLF.
std::string ToCrlf(std::string_view text);

// True when CRLF text can travel as 7bit: printable ASCII and tabs only,
// no line longer than 998 bytes.
bool IsSevenBitText(std::string_view crlfText);

// RFC 5322 date in local time, e.g. "Tue, 03 Jun 2025 14:05:09 +0200".
// Day and month names are English whatever the process locale.
std::string FormatMailDate(std::time_t when);

// A new "<...@domain>" message id, the domain taken from the sender address
// when it is a plain host name, else "localhost".
std::string MakeMessageId(std::string_view sender);

// The file name part of a path for the attachment header, with control
// characters replaced by "_" so a file name cannot add header lines.
std::string AttachmentName(std::string_view path);

// Media type sent for an attachment, from its file name's extension.
std::string AttachmentType(std::string_view name);

// The attachment's Content-Disposition and Content-Type header lines. A name
// other than plain printable ASCII goes as RFC 2231 "filename*" pieces of
// percent-encoded UTF-8 and as an RFC 2047 "name", so headers stay 7-bit.
std::string AttachmentDispositionHeader(std::string_view name);
std::string AttachmentTypeHeader(std::string_view name);

}  // namespace mail
