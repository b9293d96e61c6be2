// A reply body from the cloud service, read the way the request layer and its operations read it: its
// values counted, parsed as JSON, described for the log and as the text a screen shows of a failure, then
// handed to every operation's conversion (the login's token, the account, each kind of record and each kind
// of list page, the redirect of a creation), and to the track and preset catalogues' readings of their list
// pages and single records. What a conversion refuses reaches the caller's failure callback; nothing else
// may happen.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "presets/preset.h"
#include "racecalc/track/track_map.h"
#include "util/json.h"
#include "util/page_walk.h"
#include "util/utf8.h"
#include "vantri_api/asyncreq.h"
#include "vantri_api/types/vantri_account.h"
#include "vantri_api/types/vantri_records.h"
#include "vantri_api/types/vantri_response.h"
#include "vantri_api/types/vantri_token.h"
#include "vantri_api/types/vantri_user.h"
#include "vantri_api/vantri_api.h"

#include <QByteArray>

#include <functional>
#include <string>

namespace velquist::fuzz {

namespace {

// As try_convert: a conversion that throws is a refused reply.
void cloud_convert(const std::function<void()>& convert) {
  try {
    convert();
  } catch (const std::exception&) {
  }
}

void cloud_catalogues(const Json& reply) {
  // The walk through either list counts what a page's items hold.
  for (const char* list : {"venues", "mappings"}) {
    cloud_convert([&] {
      PageWalk walk("http://127.0.0.1/list");
      walk.page_read(json::as_whole(reply.at("total")), reply.at(list));
      walk.refuse("http://127.0.0.1/list?start=100");
    });
  }
  // The track catalogue: a page of the venue list, each item a venue; a single venue reply.
  cloud_convert([&] {
    reply.at("total").get<double>();
    for (const Json& item : reply.at("venues")) {
      TrackMap track;
      track.from_dict(item);
      track.to_dict();
    }
  });
  cloud_convert([&] {
    TrackMap track;
    track.from_dict(reply.at("venue"));
  });
  // The preset catalogue: a page of the mappings list, a single mapping reply.
  cloud_convert([&] {
    json::as_whole(reply.at("total"));
    for (const Json& item : reply.at("mappings")) {
      if (item.is_object() && item.contains("id")) preset_id_of(item["id"]);
      Preset::from_json(item).to_json();
    }
  });
  cloud_convert([&] { Preset::from_json(reply.at("mapping")).to_json(); });
}

}  // namespace

int fuzz_cloud_reply(const std::uint8_t* data, std::size_t size) {
  using namespace velquist::vantri;
  const std::string_view body = text_of(data, size);
  const VantriResult raw = RawBytes{std::string(body)};
  describe(raw);
  // Read as the request layer reads a JSON reply: its values counted first, then parsed.
  const VantriResult result = reply_result({{"Content-Type", "application/json"}},
                                           QByteArray(body.data(), static_cast<qsizetype>(body.size())));
  describe(result);
  is_network_failure(result);
  // What a screen shows of a failed request is text it can show.
  if (!is_valid_utf8(VantriAPI::extract_api_error(raw)) || !is_valid_utf8(VantriAPI::extract_api_error(result))) {
    invariant_broken("a failed request's text is not UTF-8");
  }
  const Json* parsed = std::get_if<Json>(&result);
  if (!parsed) return 0;  // handed on as the bytes it came as, or refused unbuilt
  const Json& reply = *parsed;

  cloud_convert([&] { get_token_from_json(reply); });
  cloud_convert([&] { get_account_from_json(reply.at("account")); });
  cloud_convert([&] { get_user_from_json(reply.at("user")); });
  cloud_convert([&] { get_event_from_json(reply.at("event")); });
  cloud_convert([&] { get_eventdevice_from_json(reply.at("eventdevice")); });
  cloud_convert([&] { get_device_from_json(reply.at("device")); });
  cloud_convert([&] { get_preset_from_json(reply.at("preset")); });
  cloud_convert([&] { get_logfile_from_json(reply.at("logfile")); });
  cloud_convert([&] { get_friendship_from_json(reply.at("friendship")); });
  cloud_convert([&] { get_lap_from_json(reply.at("lap")); });
  cloud_convert([&] { get_alertmessage_from_json(reply.at("alertmessage")); });
  cloud_convert([&] { get_venue_from_json(reply.at("venue")); });
  for (const char* list : {"events", "friendships", "users", "eventdevices", "devices", "laps", "venues",
                           "alertmessages", "presets", "logfiles"}) {
    cloud_convert([&] {
      const VantriPagedResponse page = get_paged_response_from_json(reply, list);
      page.size();
      page.member(list);
    });
  }
  // A creation's answer names the new resource in its headers; here the reply's texts stand for them.
  if (reply.is_object()) {
    HttpHeaders headers;
    for (auto it = reply.begin(); it != reply.end(); ++it) {
      if (it->is_string()) headers.emplace_back(it.key(), it->get<std::string>());
    }
    cloud_convert([&] { get_redirect_from_json(headers, "event"); });
  }
  cloud_catalogues(reply);
  return 0;
}

}  // namespace velquist::fuzz
