#!/usr/bin/env python3
"""Writes the hand-made seeds of the fuzz targets that have no test fixtures of their own (or whose
fixtures are not in the form the target reads) into fuzz/corpus/<target>/seed-<name>. What fuzzing finds
is kept beside them under other names; this script touches only the seed- files."""
import io
import json
import pathlib
import zipfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
FIXTURES = ROOT / "tests" / "fixtures"


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    (folder / ("seed-" + name)).write_bytes(data)


def wire(value):
    return json.dumps(value, separators=(",", ":"))


# ---- logger lines: a channel list and samples, the search and the configuration read
meta = {"meta": [{"nm": "Interval", "ut": "ms", "sr": 10, "min": 0, "max": 0},
                 {"nm": "Speed", "ut": "kph", "sr": 10, "min": 0, "max": 300, "prec": 1},
                 {"nm": "CurrentLap", "ut": "", "sr": 10, "min": 0, "max": 100},
                 {"nm": "LapTime", "ut": "min", "sr": 10, "min": 0, "max": 10, "prec": 3},
                 {"nm": "ElapsedTime", "ut": "min", "sr": 10, "min": 0, "max": 10, "prec": 3}]}
samples = [{"s": {"t": t, "d": [t * 100, 80.5 + t, 1, 1.25, 0.01 * t, 31]}} for t in range(1, 4)]
write("logger_line", "meta_and_samples", "\n".join(wire(m) for m in [meta] + samples) + "\n")
write("logger_line", "sample_with_meta", wire({"s": {"t": 9, "meta": meta["meta"][:2], "d": [900, 99.5, 3]}}) + "\n")
# Channels of one name (as sent, in other letter case, blanks and quotes) named apart, and a sample of them.
write("logger_line", "meta_twins", wire({"meta": [{"nm": n} for n in ["Oil", "Oil", "oil", " Oil ", '"Oil"', "Oil 2"]]}) +
      "\n" + wire({"s": {"t": 1, "d": [1, 2, 3, 4, 5, 6, 63]}}) + "\n")
write("logger_line", "many_channels", wire({"meta": [{"nm": "c%d" % i} for i in range(40)]}) + "\n" +
      wire({"s": {"t": 1, "d": [1.5, 2.5, 5, 128]}}) + "\n")
config = json.loads((FIXTURES / "config" / "lgxcfg_rich.logger.json").read_text())
ver = {"ver": config["ver"]}
caps = {"capabilities": config["capabilities"]}
write("logger_line", "ver_and_capabilities", wire(ver) + "\r\n" + wire(caps) + "\r\n")
for key in ("lapCfg", "canChanCfg", "analogCfg", "wifiCfg", "scriptCfg", "trackDb"):
    path = next((p for p in sorted((FIXTURES / "config").glob("*.json")) if key in json.loads(p.read_text())), None)
    if path:
        write("logger_line", "reply_" + key, wire(json.loads(path.read_text())) + "\n")
write("logger_line", "credentials", wire({"wifiCfg": {"client": {"ssid": "x", "pass": "secret \\\" still"}}}) + "\n")
write("logger_line", "control_characters", '{"logfile":"line\tone\x01two"}\n[1,2]\n{"button":{"id":1}}\n')

# ---- bootloader frames: every message, stuffed and closed by 0x00 (base-128 integers, id first)
def varint(v):
    out = bytearray()
    while v >= 0x80:
        out.append((v & 0x7F) | 0x80)
        v >>= 7
    out.append(v)
    return bytes(out)


def cobs(data):
    out = bytearray()
    block = bytearray()
    for b in data:
        if b == 0:
            out.append(len(block) + 1)
            out += block
            block = bytearray()
        else:
            block.append(b)
            if len(block) == 254:
                out.append(255)
                out += block
                block = bytearray()
    out.append(len(block) + 1)
    out += block
    return bytes(out)


def frame(msg_id, *fields):
    return cobs(varint(msg_id) + b"".join(varint(f) for f in fields)) + b"\0"


flash = frame(0, 0x08004000, 3, *([0x10000000, 0xFFFFFFFF, 0] + [0] * 61))
write("bootloader", "replies", frame(1, 0) + frame(3, 0) + frame(5, 0) + frame(7) + frame(9, 0, 3, 3))
write("bootloader", "commands", flash + frame(2) + frame(4) + frame(6) + frame(8))
write("bootloader", "flush_and_error", b"\0\0\0\0" + frame(1, 7) + b"\x05\x01\x02" + b"\0" + frame(12, 1))

# ---- zip archives: files and folders, and what the unpacking must refuse
def archive(entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            if mode:
                info.external_attr = mode << 16
            z.writestr(info, data)
    return buf.getvalue()


track = (ROOT / "defaults" / "tracks" / "1024.json").read_text()
write("zip", "tracks", archive([("1024.json", track, 0), ("sub/", "", 0o40755), ("sub/a.json", "{}", 0)]))
write("zip", "traversal", archive([("ok.json", "{}", 0), ("../escape.json", "{}", 0)]))
write("zip", "absolute", archive([("/tmp/abs.json", "{}", 0), ("C:/x.json", "{}", 0)]))
write("zip", "symlink", archive([("link", "/etc/passwd", 0o120777)]))
write("zip", "dotted", archive([("a/./b/../c.json", "{}", 0), ("a\\d.json", "{}", 0)]))

# ---- cloud replies: the login, the account, records, list pages and the catalogues' pages
uri = "https://cloud.velquist.example/api/v1"
write("cloud_reply", "token", wire({"access_token": "abc", "token_type": "bearer", "created_at": 1700000000}))
write("cloud_reply", "account", wire({"account": {"id": 7, "username": "d", "email": "d@example.com",
                                                  "account_type": "user", "devices_uri": uri + "/devices",
                                                  "exports_uri": uri + "/exports", "streams_uri": uri + "/streams",
                                                  "user_uri": uri + "/users/7", "events_uri": uri + "/events"}}))
write("cloud_reply", "events_page", wire({"events": [{"id": 1, "URI": uri + "/events/1", "private": False,
                                                      "title": "Track day"}],
                                          "total": 1, "nextURI": uri + "/events?start=1", "prevURI": None}))
write("cloud_reply", "preset", wire({"preset": {"id": 3, "URI": uri + "/presets/3", "name": "p",
                                                "preset_data": "{\"chans\": []}", "type": "can", "private": True}}))
write("cloud_reply", "alertmessages_page", wire({"alertmessages": [{"id": 4, "URI": uri + "/alertmessages/4",
                                                                    "send_time": "2020-01-01T00:00:00Z",
                                                                    "ack_time": None, "message": "Box",
                                                                    "priority": 1, "sender_id": 7}],
                                                 "total": 1}))
venue = json.loads(track)
write("cloud_reply", "venue_list", wire({"venues": [venue], "total": 1, "nextURI": None}))
write("cloud_reply", "venue", wire({"venue": venue}))
mapping = json.loads((ROOT / "defaults" / "mappings" / "1020.json").read_text())
write("cloud_reply", "mappings_page", wire({"mappings": [mapping], "total": 1.0, "nextURI": uri + "/mappings?start=100"}))
write("cloud_reply", "redirect", wire({"location": uri + "/events/9"}))

# ---- telemetry lines from the service
write("telemetry", "accepted", '{"status": "ok", "lt": 2}\n{"hb": {"lt": 3}}\n')
write("telemetry", "refused", '{"status": "refused"}\n')
write("telemetry", "messages", '{"alertmessage": {"id": 4, "message": "Box", "priority": 1}}\n'
      '{"setVChan": {"nm": "Fuel", "val": 3}}\n{"hb": {"lt": -1}}\n{"hb": 5}\n')
write("telemetry", "split", '{"hb": {"lt": 1}}{"status"')

# ---- credentials of every shape the log masks: values that are arrays, objects or literals, cookies, an
# authorization code, a mapping printed with single-quoted names; and a credential array that never closes
write("logger_line", "credential_shapes",
      '{"setWifiCfg":{"client":{"password":["p1",{"v":"p2"}]},"ap":{"pass":null}}}\n{"x":{"key":[[["k"\n')
write("cloud_reply", "credential_shapes", wire({"secret": {"v": ["s1", "]}"]}, "errors": {"detail": ["{'password': 'p1', "
                                                "'token': ('t1',)}"]}, "sent": "GET /cb?code=c1\r\nCookie: a=b\r\n",
                                                "body": wire({"apiKey": [1, {"x": True}]})}))
# A reply of more values than any reply holds, past the bound by one: refused before it is built.
write("cloud_reply", "long_many_values", "[" + ",".join(["0"] * 1000000) + "]")

# ---- long texts: a value far longer than any stack could follow character by character, where a mask or a
# reader that recursed per character ended the program
long_value = "A" * (64 * 1024)
write("logger_line", "long_value", '[{"pass": "%s"}]\n{"ok":1}\n' % long_value)
write("telemetry", "long_value", '{"deviceId": "%s\n{"status": "ok"}\n' % long_value)
write("cloud_reply", "long_value", wire({"error": "invalid_grant", "echo": "grant_type=password&password=%s&x=1" % long_value}))
# A channel list of one name in four spellings, 10,000 channels: named apart a step per channel (a search from
# 2 for each would take minutes).
spellings = ["A", " A", "a", '"A']
long_meta = wire({"meta": [{"nm": spellings[i % 4]} for i in range(10000)]})
assert len(long_meta) < 1024 * 1024
write("logger_line", "long_meta_of_one_name", long_meta + "\n" + wire({"s": {"t": 1, "d": [0, 0, 0]}}) + "\n")
write("ihex", "long_row", ':020000040800F2\n:%s\n:00000001FF\n' % ("00" * (4 * 1024)))
write("dbc", "long_lines", 'VERSION ""\n\nBO_ 1520 Engine: 8 %s\n SG_ Rpm : 0|16@1+ (1,0) [0|8000] "rpm" %s\n'
      % ("E" * (64 * 1024), "R" * (64 * 1024)))

# ---- lines that carry no message: JSON that is no object (a logger script that prints values, noise), and
# replies cut or glued to the next line by a logger reset, whose parser stops at a password
write("logger_line", "no_message",
      'null\n1\n[]\n"x"\ntrue\n-2.5e3\n[{"password":"p"}]\n{"pin":7e4242424242}\n'
      '{"wifiCfg":{"client":{"password":"TOPSECRET3" {"s":{"t":1}}\n{"pass":"a\x01b" x\n{"ok":1}\n')
# A line of the link's bound (1 MiB without its line feed), whose parser stops at its last byte, and one byte
# past the bound without a line feed, which the line readers drop: fuzzing starts at the bound.
MAX_LINE = 1 << 20
glued_head = '{"wifiCfg":{"client":{"password":"'
write("logger_line", "long_line_at_bound", glued_head + "A" * (MAX_LINE - len(glued_head) - 3) + '" x\n')
write("logger_line", "long_line_past_bound", glued_head + "A" * (MAX_LINE - len(glued_head) - 2) + '" x')

# ---- the note of unfinished configuration writes: entries as the program writes them, one that does not read,
# and a note of many small entries at its bound (2 MiB), past the entries it keeps
note_entry = {"model": "LGX_R3", "name": "Velquist/Pro R3", "sections": ["analogCfg", "gpioCfg"], "serial": "0031442"}
write("unsaved_note", "entries", json.dumps({"loggers": [note_entry, {"model": "LGX_R2", "serial": ""},
                                                         {"model": "LGX_R2", "serial": 7}]}, indent=2, sort_keys=True))
NOTE_LIMIT = 2 << 20
many = []
size = len('{"loggers": []}')
while True:
    entry = wire({"model": "LGX_R2", "serial": "S%d" % len(many), "sections": ["gpsCfg"]})
    if size + len(entry) + 1 > NOTE_LIMIT:
        break
    many.append(entry)
    size += len(entry) + 1
write("unsaved_note", "long_many_entries", '{"loggers": [' + ",".join(many) + "]}")
