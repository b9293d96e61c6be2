#pragma once
// The text rules a log line is made with: credentials masked by their names, logins left out of addresses,
// control characters escaped. `outside_text` (log.h) puts them together for every text from outside; the
// masks of held secrets (held_secrets.h) use them too, so they sit below both.
#include <string>
#include <string_view>

namespace velquist::vlog {

// Every function below runs in time linear in the text's length and in constant stack, whatever the
// text holds: they see text from outside (a logger's line, a cloud reply, a file, a tool's output).

// A credential name, in JSON members, form fields and header lines: the name (JSON escapes and %XX undone)
// is "deviceId" in any letter case, or its last word is "pass", "pwd", "pw", "pin", "psk", "key", "apikey",
// "passkey", "apnpass", "cookie" or "cookies", or ends in "password", "passwd", "passphrase", "token",
// "secret" or "authorization". Words are
// runs of ASCII letters; anything else ends one ("_", "-", digits), and so does a change from a lower-case
// letter to a capital ("accessToken", "wifiPassword") or from a run of capitals to a capitalised word
// ("APIKey"). So "api_key", "apiKey", "clientSecret", "refresh_token" and "Proxy-Authorization" are
// credentials ("file_key" too), while "keyboard", "monkey", "passive", "bypass", "token_type" and
// "token_count" are not.

// Masks the values of credential members in a JSON text, whether or not the text parses: the whole value
// of a member with a credential name, whatever its type (a string's content, in double or single quotes; a
// number, a literal, an array or an object whole). A value the text ends in before it closes is masked to the end. JSON held in a
// string value (its quotes written \", or deeper \\\") is masked the same way, at its own depth. Members
// named in single quotes, as a script language prints a mapping ({'password': 'x'}), are masked too.
std::string mask_credentials(std::string_view text);

// Masks the values of form fields (application/x-www-form-urlencoded, "a=1&user%5Bpassword%5D=x", also
// inside an address's query) whose name holds "pass", "deviceId", "token", "secret" or "authorization", in
// any letter case, or is "code" (an authorization code) or a credential name.
std::string mask_form_credentials(std::string_view text);

// Masks header values to the end of their line (or a quote), or a quoted one to its closing quote:
// "Authorization: Bearer x" (also "Proxy-Authorization"), "Cookie", "Set-Cookie" and a name whose last word
// names nothing but a credential ("token: x", "client_secret: 'x'", "wifiPassword: x"; "deviceId", "apikey",
// "passkey", "psk", or one ending in "password", "passwd", "passphrase", "token", "secret" or
// "authorization"), anywhere in the text, and a header line whose name is any credential name
// ("X-Api-Key: x", "pin: 1234") at the start of the text or of a line. In a sentence the short words are
// ordinary words: "missing key: units" stays.
std::string mask_header_credentials(std::string_view text);

// The text with the user-info part ("user:password@") of every address in it left out: each log line
// that names an address (a camera, a service) names it through this. "rtsp://u:p@cam/live" gives
// "rtsp://cam/live"; a password typed with "/", "?" or "#" in it ("http://u:pa/ss@proxy:3128") goes too.
// An address without a scheme loses it too where it holds a password ("user:pw@host:8080" gives
// "host:8080", as proxies and cameras are often written); "user@example.com", "mailto:a@b" and
// "sip:a@b" stay as they are.
std::string without_userinfo(std::string_view text);

// The text with every control character (below 0x20, and 0x7f) written as "\n", "\r", "\t" or "\xNN", and
// every other character that breaks a line (C1 controls, the line and paragraph separators) or turns the
// direction of what follows (embeddings, overrides, isolates, marks) as "\uNNNN": no text ends its log line,
// starts one of its own, or makes the rest of the line read reversed. Bytes that are no UTF-8 stay as they are.
std::string escape_controls(std::string_view text);

}  // namespace velquist::vlog
