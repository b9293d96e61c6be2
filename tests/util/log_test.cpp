#include "util/log.h"

#include <gtest/gtest.h>

using velquist::vlog::escape_controls;
using velquist::vlog::mask_credentials;
using velquist::vlog::MAX_OUTSIDE_TEXT;
using velquist::vlog::outside_text;

TEST(MaskCredentials, MasksEveryCredentialKey) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {R"({"setBtCfg":{"name":"car","pass":"1234"}})", R"({"setBtCfg":{"name":"car","pass":"****"}})"},
      {R"({"cellCfg":{"apnPass":"s\"ecret","apnUser":"u"}})", R"({"cellCfg":{"apnPass":"****","apnUser":"u"}})"},
      {R"({"wifiCfg":{"client":{"password":"p"},"ap":{"password": "q"}}})",
       R"({"wifiCfg":{"client":{"password":"****"},"ap":{"password": "****"}}})"},
      {R"({"telemetryCfg":{"deviceId":"KEY123"}})", R"({"telemetryCfg":{"deviceId":"****"}})"},
      {R"({"passive":"x","s":{"t":1}})", R"({"passive":"x","s":{"t":1}})"},
      // A text cut inside a value: the rest of the text is the value.
      {"not json \"pass\":\"x", "not json \"pass\":\"****"},
      // A quote before the member does not hide it.
      {R"(say "hi {"pass":"x"})", R"(say "hi {"pass":"****"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(mask_credentials(c.in), c.out) << c.in;
}

// Every credential key, as a JSON member and as a form field (also inside an address's query), and keys
// that only look like one.
TEST(OutsideText, CredentialKeysAreMaskedInJsonAndFormForms) {
  // A JSON member is masked by its whole name (or a "_" or "-" and a credential word at its end); a form
  // field by any credential word in its name ("user[password]").
  struct Case {
    const char* key;
    bool in_json;
    bool in_form;
  };
  const Case cases[] = {
      {"pass", true, true},           {"apnPass", true, true},        {"password", true, true},
      {"deviceId", true, true},       {"access_token", true, true},   {"refresh_token", true, true},
      {"token", true, true},          {"secret", true, true},         {"Authorization", true, true},
      {"client_secret", true, true},  {"id_token", true, true},       {"token_type", false, true},
      {"passive", false, true},       {"created_at", false, false},   {"username", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string key = c.key;
    const std::string json = R"({"a":1,")" + key + R"(": "v4lue\"x", "b":"c"})";
    const std::string number = R"({")" + key + R"(":12345})";
    const std::string form = "grant_type=x&" + key + "=v4lue%26x&b=c";
    const std::string query = "GET https://h/p?" + key + "=v4lue#f done";
    EXPECT_EQ(outside_text(json), c.in_json ? R"({"a":1,")" + key + R"(": "****", "b":"c"})" : json);
    EXPECT_EQ(outside_text(number), c.in_json ? R"({")" + key + R"(":****})" : number);
    EXPECT_EQ(outside_text(form), c.in_form ? "grant_type=x&" + key + "=****&b=c" : form);
    EXPECT_EQ(outside_text(query), c.in_form ? "GET https://h/p?" + key + "=**** done" : query);
  }
  // The form reading takes any name holding a credential word ("user[password]" encoded).
  EXPECT_EQ(outside_text("user%5Bpassword%5D=x&user%5Bname%5D=y"), "user%5Bpassword%5D=****&user%5Bname%5D=y");
}

TEST(OutsideText, AddressesLoseTheirLoginAndControlCharactersAreEscaped) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"rtsp://driver:s3cret@PW@cam:554/live and http://u@h/x", "rtsp://cam:554/live and http://h/x"},
      {"user@example.com mailto:a@b", "user@example.com mailto:a@b"},
      {"GET /next\r\n[12:00:00.000] [error] forged", "GET /next\\r\\n[12:00:00.000] [error] forged"},
      {"\ttab\x1b[31m\x7f", "\\ttab\\x1b[31m\\x7f"},
      {"caf\xC3\xA9 stays", "caf\xC3\xA9 stays"},
  };
  for (const auto& c : cases) EXPECT_EQ(outside_text(c.in), c.out) << c.in;
  EXPECT_EQ(escape_controls(std::string("a\0b", 3)), "a\\x00b");
}

// Characters that would make the rest of a log line read reversed, or break it where no control character
// stands, are written as escapes; every other character outside ASCII stays as written.
TEST(OutsideText, DirectionAndLineBreakingCharactersAreEscaped) {
  struct Case {
    const char* name;
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"embeddings", "a\u202Ab\u202Bc\u202Cd", "a\\u202ab\\u202bc\\u202cd"},
      {"overrides", "serial \u202E0031442\u202D", "serial \\u202e0031442\\u202d"},
      {"isolates", "\u2066a\u2067b\u2068c\u2069", "\\u2066a\\u2067b\\u2068c\\u2069"},
      {"marks", "\u200Ea\u200Fb\u061Cc", "\\u200ea\\u200fb\\u061cc"},
      {"C1 controls and separators", "a\u0085b\u009Bc\u2028d\u2029", "a\\u0085b\\u009bc\\u2028d\\u2029"},
      {"letters and marks that turn nothing", "\u00e9\u05d0\u0627\u2026\u20ac\U0001F3C1", nullptr},
      {"bytes that are no UTF-8", "a\xE2\x80 \xC2 \xD8", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(outside_text(c.in), c.out ? c.out : c.in) << c.name;
}

TEST(OutsideText, ALongTextIsMaskedWholeThenShownInPartWithItsLength) {
  // The secret sits past the cut: it is masked before the cut, so neither it nor any part of it shows.
  const std::string text = R"({"note":")" + std::string(2 * MAX_OUTSIDE_TEXT, 'A') + R"(","pass":"hunter2"})";
  const std::string shown = outside_text(text);
  EXPECT_LT(shown.size(), MAX_OUTSIDE_TEXT + 64);
  EXPECT_EQ(shown.find("hunter2"), std::string::npos);
  EXPECT_NE(shown.find("(" + std::to_string(mask_credentials(text).size()) + " characters in all)"), std::string::npos);
  // Not cut inside a character.
  const std::string accents = outside_text(std::string(MAX_OUTSIDE_TEXT - 1, 'a') + "\xC3\xA9\xC3\xA9");
  EXPECT_EQ(accents.substr(0, MAX_OUTSIDE_TEXT - 1), std::string(MAX_OUTSIDE_TEXT - 1, 'a'));
  EXPECT_EQ(accents.substr(MAX_OUTSIDE_TEXT - 1, 3), "\xE2\x80\xA6");
}

// The spellings services, libraries and loggers use for credentials, through the one path outside text takes
// to a log line; and words that only look like one.
TEST(OutsideText, EverySpellingOfACredentialIsMasked) {
  struct Case {
    const char* in;
    const char* out;  // null: shown unchanged
  };
  const Case cases[] = {
      // Names by their last word: a change to a capital, "_" or "-" ends a word.
      {R"({"accessToken":"a1","refreshToken":"b2","clientSecret":"c3"})",
       R"({"accessToken":"****","refreshToken":"****","clientSecret":"****"})"},
      {R"({"apiKey":"a1","api_key":"b2","APIKey":"c3","apikey":"d4","key":5})",
       R"({"apiKey":"****","api_key":"****","APIKey":"****","apikey":"****","key":****})"},
      {R"({"wifiPassword":"a1","passwd":"b2","ACCESS_TOKEN":"c3","accesstoken":"d4","x-api-key":"e5"})",
       R"({"wifiPassword":"****","passwd":"****","ACCESS_TOKEN":"****","accesstoken":"****","x-api-key":"****"})"},
      // Names written with escapes.
      {R"({"\u0070assword":"a1","api\u005Fkey":"b2"})", R"({"\u0070assword":"****","api\u005Fkey":"****"})"},
      // JSON held in a string, one and two levels down, with escaped quotes and names inside.
      {R"({"body":"{\"accessToken\":\"a\\\"1\",\"n\":1,\"\\u0070ass\":1234}"})",
       R"({"body":"{\"accessToken\":\"****\",\"n\":1,\"\\u0070ass\":****}"})"},
      {R"({"outer":"{\"inner\":\"{\\\"pass\\\":\\\"a1\\\"}\"}"})", R"({"outer":"{\"inner\":\"{\\\"pass\\\":\\\"****\\\"}\"}"})"},
      // Header lines, in a request dump and in a string.
      {"Authorization: Bearer a1.b2", "Authorization: ****"},
      {"GET / HTTP/1.1\r\nProxy-Authorization: Basic YTE=\r\nX-Api-Key: a1\r\nHost: h",
       "GET / HTTP/1.1\\r\\nProxy-Authorization: ****\\r\\nX-Api-Key: ****\\r\\nHost: h"},
      {R"({"sent":"GET\r\nauthorization: Bearer a1"})", R"({"sent":"GET\r\nauthorization: ****"})"},
      // Form fields.
      {"api_key=a1&q=monkey&apiKey=b2", "api_key=****&q=monkey&apiKey=****"},
      // Addresses with a login, as proxy errors quote them, a password typed with "/", "?" or "#" too.
      {"Unsupported proxy scheme for 'socks9://u:a1@proxy:1080'", "Unsupported proxy scheme for 'socks9://proxy:1080'"},
      {"proxy http://u:a1/b?c#d@proxy:3128 refused", "proxy http://proxy:3128 refused"},
      // Not credentials.
      {R"({"keyboard":"us","monkey":"x","token_count":3,"bypass":"on","keys":"k","passive":1})", nullptr},
      {"missing key: units at 12:30:01", nullptr},
      {"http://h:8080/x?email=a@b.com and http://[::1]/p@q", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(outside_text(c.in), c.out ? c.out : c.in) << c.in;
}

// A credential's whole value is masked whatever its type, and the other places secrets travel: cookies,
// an authorization code in a query, a mapping as a script language prints it.
TEST(OutsideText, CredentialValuesOfEveryShapeAreMasked) {
  struct Case {
    const char* in;
    const char* out;  // null: shown unchanged
  };
  const Case cases[] = {
      // Arrays and objects, nested, with brackets and quotes inside their strings, in JSON held in a string.
      {R"({"secret":["s1","s2"],"n":1})", R"({"secret":****,"n":1})"},
      {R"({"password":{"value":"p1","old":["]}",{"x":"p2"}]},"n":1})", R"({"password":****,"n":1})"},
      {R"({"body":"{\"token\":{\"v\":\"t1\"},\"n\":1}"})", R"({"body":"{\"token\":****,\"n\":1}"})"},
      {R"({"body":"{\"token\":[\"t1\"", "n":1})", R"({"body":"{\"token\":****", "n":1})"},
      {R"({"apiKey":true,"pass":null})", R"({"apiKey":****,"pass":****})"},
      {R"(cut short {"password":["p1","p2)", R"(cut short {"password":****)"},
      // Cookies, as header lines and inside a string.
      {"HTTP/1.1 200 OK\r\nSet-Cookie: sid=c1; HttpOnly\r\nCookie: a=c2; b=c3\r\nX: y",
       "HTTP/1.1 200 OK\\r\\nSet-Cookie: ****\\r\\nCookie: ****\\r\\nX: y"},
      {R"({"sent":"GET /\r\nCookie: sid=c1"})", R"({"sent":"GET /\r\nCookie: ****"})"},
      {R"({"Set-Cookie":"sid=c1","cookies":{"sid":"c2"}})", R"({"Set-Cookie":"****","cookies":****})"},
      // An authorization code in a query or a form.
      {"GET https://h/cb?code=a1b2&state=s", "GET https://h/cb?code=****&state=s"},
      {"grant_type=authorization_code&code=a1b2&redirect_uri=x", "grant_type=authorization_code&code=****&redirect_uri=x"},
      // A mapping as a script language prints it.
      {"{'password': 'p1', 'user': 'u'}", "{'password': '****', 'user': 'u'}"},
      {R"({'token': "it's", 'keys': ['k'], 'secret': {'a': ('s1', ')')}, 'pin': 1, 'api_key': None})",
       R"({'token': "****", 'keys': ['k'], 'secret': ****, 'pin': ****, 'api_key': ****})"},
      // Not credentials.
      {R"({"postcode":"AB1","country_code":"de","keys":["k"],"cookie_consent":true})", nullptr},
      {"zipcode=12345&barcode=9", nullptr},
      {"it's the driver's 'key' choice", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(outside_text(c.in), c.out ? c.out : c.in) << c.in;
}

// Credentials as loggers, devices and users often spell them: short names of a Wi-Fi key or a SIM's PIN, values
// in single quotes, a name and a colon inside a sentence, an address with a login but no scheme; and what only
// looks like one.
TEST(OutsideText, CommonCredentialSpellingsAreMasked) {
  struct Case {
    const char* in;
    const char* out;  // null: shown unchanged
  };
  const Case cases[] = {
      {R"({"psk":"a1","pin":"1234","pw":"b2","wifiPsk":"c3","simPin":5678})",
       R"({"psk":"****","pin":"****","pw":"****","wifiPsk":"****","simPin":****})"},
      {"ssid=pits&psk=a1&pin=1234&pw=b2", "ssid=pits&psk=****&pin=****&pw=****"},
      {"PIN: 1234\nPSK: a1", "PIN: ****\\nPSK: ****"},
      {R"({"token": 'a1', "apnPass": 'it\'s', 'psk': 'b2', "n": 1})", R"({"token": '****', "apnPass": '****', 'psk': '****', "n": 1})"},
      {"refused: invalid token: a1", "refused: invalid token: ****"},
      {"  client_secret: 'a1' (expired)", "  client_secret: '****' (expired)"},
      {R"({"detail":"bad wifiPassword: \"a1\"","n":1})", R"({"detail":"bad wifiPassword: \"****\"","n":1})"},
      {"proxy user:a1@b2@proxy:3128 refused", "proxy proxy:3128 refused"},
      {R"({"camera":"admin:1234@cam.local/live"})", R"({"camera":"cam.local/live"})"},
      // Not credentials.
      {R"({"spin":1,"pink":2,"pwm":3,"pinned":4,"pins":[1]})", nullptr},
      {"spin: 3, missing key: units, pin 4 of 8", nullptr},
      {"mailto:a@b sip:c@d user@example.com at 12:30@track", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(outside_text(c.in), c.out ? c.out : c.in) << c.in;
}
