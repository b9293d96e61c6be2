#pragma once
// The resource operations of the cloud service, one request function each. Every function builds the
// token's headers (throwing VantriApplicationNotRegistered before any request when no application is
// registered), encodes its query parameters and form fields in a fixed order and starts one request.
// Five reply kinds:
//   item      success_callback(record), from reply[<item key>]
//   list      success_callback(VantriPagedResponse), from reply[<payload name>]
//   update    success_callback(reply, updated_uri)
//   deletion  success_callback(deleted_uri); the reply is not read
//   creation  the service answers with a redirect that is not followed: redirect_callback(VantriRedirect)
// Failures reach callbacks.failure_callback as "failure" (error status, or a redirect where the operation
// expects none) or "error" (transport error, a success reply the record conversion cannot read, or a
// creation answered without a redirect).
#include "vantri_api/asyncreq.h"
#include "vantri_api/types/vantri_account.h"
#include "vantri_api/types/vantri_records.h"
#include "vantri_api/types/vantri_response.h"
#include "vantri_api/types/vantri_token.h"
#include "vantri_api/types/vantri_user.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velquist::vantri {

template <typename T>
using ItemCallback = std::function<void(const T&)>;
using AccountCallback = ItemCallback<VantriAccount>;
using UserCallback = ItemCallback<VantriUser>;
using PageCallback = std::function<void(const VantriPagedResponse&)>;
using UpdateCallback = std::function<void(const VantriResult& reply, const std::string& updated_uri)>;
using DeleteCallback = std::function<void(const std::string& deleted_uri)>;
using CreateCallback = std::function<void(const VantriRedirect&)>;

// Most lists send at most this many items per page; a larger per_page is sent as this.
inline constexpr long long MAX_PER_PAGE = 100;

// Query of an item: expand ("True"/"False", left out when none), quiet when given.
struct ItemQuery {
  std::optional<bool> expand = true;
  std::optional<std::string> quiet;
};

// Query of a list. endpoint: a URI from an earlier reply (a next-page URI keeps its own query and gets
// the parameters after "&"); none: the operation's own path.
struct ListQuery {
  std::optional<std::string> endpoint;
  std::optional<bool> expand = true;
  std::optional<std::string> quiet;
  std::optional<long long> start;
  std::optional<long long> per_page;  // capped at MAX_PER_PAGE
};

// An id as the service sent it (a number) or as text; sent in decimal.
using IdArg = Json;

// ---- account and users ----
RequestHandle make_account_get(const VantriToken& token, std::optional<bool> expand = false,
                               const std::optional<std::string>& quiet = std::nullopt,
                               AccountCallback success_callback = {}, RequestCallbacks callbacks = {});
RequestHandle make_user_get(const VantriToken& token, const std::string& uri, std::optional<bool> expand = false,
                            const std::optional<std::string>& quiet = std::nullopt, UserCallback success_callback = {},
                            RequestCallbacks callbacks = {});

struct UserUpdate {
  std::string email, password, current_password, time_zone, username, name;
  std::string avatar_name, avatar_data;                // both or neither
  std::string profile_image_name, profile_image_data;  // both or neither
  std::string description, permalink;
  std::vector<std::string> links;
};
// Each field only when not empty.
RequestHandle make_user_update(const VantriToken& token, const std::string& uri, const UserUpdate& user,
                               UpdateCallback success_callback = {}, RequestCallbacks callbacks = {});

// ---- events ----
RequestHandle make_events_get(const VantriToken& token, const ListQuery& query = {},
                              const std::optional<std::string>& title = std::nullopt,
                              PageCallback success_callback = {}, RequestCallbacks callbacks = {});
RequestHandle make_event_get(const VantriToken& token, const std::string& uri, const ItemQuery& query = {},
                             ItemCallback<VantriEvent> success_callback = {}, RequestCallbacks callbacks = {});
RequestHandle make_event_create(const VantriToken& token, const std::string& title, const std::string& start_time,
                                const std::string& end_time, const std::optional<IdArg>& venue_id = std::nullopt,
                                std::optional<bool> is_private = std::nullopt, CreateCallback redirect_callback = {},
                                RequestCallbacks callbacks = {});
// event[venue_id] is always sent: empty when none is given, which clears the event's venue.
RequestHandle make_event_update(const VantriToken& token, const std::string& uri,
                                const std::optional<std::string>& title, const std::optional<std::string>& start_time,
                                const std::optional<std::string>& end_time, const std::optional<IdArg>& venue_id = std::nullopt,
                                std::optional<bool> is_private = std::nullopt, UpdateCallback success_callback = {},
                                RequestCallbacks callbacks = {});
RequestHandle make_event_delete(const VantriToken& token, const std::string& uri, DeleteCallback success_callback = {},
                                RequestCallbacks callbacks = {});

// ---- event devices ----
// Without endpoint and event id: throws NoEndpointOrIdsProvided.
RequestHandle make_eventdevices_get(const VantriToken& token, const ListQuery& query = {},
                                    const std::optional<IdArg>& event_id = std::nullopt,
                                    PageCallback success_callback = {}, RequestCallbacks callbacks = {});
RequestHandle make_livestreams_get(const VantriToken& token, const ListQuery& query = {},
                                   PageCallback success_callback = {}, RequestCallbacks callbacks = {});
RequestHandle make_eventdevice_get(const VantriToken& token, const std::string& uri, const ItemQuery& query = {},
                                   ItemCallback<VantriEventDevice> success_callback = {}, RequestCallbacks callbacks = {});
RequestHandle make_eventdevice_create(const VantriToken& token, const IdArg& event_id, const IdArg& device_id,
                                      const std::string& name, const std::string& comp_number,
                                      CreateCallback redirect_callback = {}, RequestCallbacks callbacks = {});
RequestHandle make_eventdevice_update(const VantriToken& token, const std::string& uri,
                                      const std::optional<IdArg>& device_id, const std::optional<std::string>& name,
                                      const std::optional<std::string>& comp_number, UpdateCallback success_callback = {},
                                      RequestCallbacks callbacks = {});
RequestHandle make_eventdevice_delete(const VantriToken& token, const std::string& uri,
                                      DeleteCallback success_callback = {}, RequestCallbacks callbacks = {});

// ---- devices ----
RequestHandle make_devices_get(const VantriToken& token, const ListQuery& query = {}, PageCallback success_callback = {},
                               RequestCallbacks callbacks = {});
RequestHandle make_device_get(const VantriToken& token, const std::string& uri, const ItemQuery& query = {},
                              ItemCallback<VantriDevice> success_callback = {}, RequestCallbacks callbacks = {});
// The avatar is sent when both name and data are given.
RequestHandle make_device_create(const VantriToken& token, const std::string& name, bool is_private,
                                 const std::optional<std::string>& avatar_name = std::nullopt,
                                 const std::optional<std::string>& avatar_data = std::nullopt,
                                 CreateCallback redirect_callback = {}, RequestCallbacks callbacks = {});
RequestHandle make_device_update(const VantriToken& token, const std::string& uri,
                                 const std::optional<std::string>& name, std::optional<bool> is_private,
                                 const std::optional<std::string>& avatar_name = std::nullopt,
                                 const std::optional<std::string>& avatar_data = std::nullopt,
                                 UpdateCallback success_callback = {}, RequestCallbacks callbacks = {});
RequestHandle make_device_delete(const VantriToken& token, const std::string& uri, DeleteCallback success_callback = {},
                                 RequestCallbacks callbacks = {});

// ---- presets ----
// type first (always), search when given, then the list query.
RequestHandle make_presets_get(const VantriToken& token, const std::string& type,
                               const std::optional<std::string>& search = std::nullopt, const ListQuery& query = {},
                               PageCallback success_callback = {}, RequestCallbacks callbacks = {});
// The user's own presets: the same query against base + "/api/v1/users/me/presets".
RequestHandle make_my_presets_get(const VantriToken& token, const std::string& type,
                                  const std::optional<std::string>& search = std::nullopt, const ListQuery& query = {},
                                  PageCallback success_callback = {}, RequestCallbacks callbacks = {});
RequestHandle make_preset_get(const VantriToken& token, const std::string& uri, const ItemQuery& query = {},
                              ItemCallback<VantriPreset> success_callback = {}, RequestCallbacks callbacks = {});
// preset_data is the preset's JSON text; the preview (Base64 JPEG) is sent when both name and data are given.
RequestHandle make_preset_create(const VantriToken& token, const std::string& name, const std::string& notes,
                                 const std::string& preset_data, const std::string& type, bool is_private,
                                 const std::optional<std::string>& preview_image_name = std::nullopt,
                                 const std::optional<std::string>& preview_image_data = std::nullopt,
                                 CreateCallback redirect_callback = {}, RequestCallbacks callbacks = {});
struct PresetUpdate {
  std::optional<std::string> name, notes, preset_data;
  std::optional<bool> is_private;
  std::optional<std::string> preview_image_name, preview_image_data;
};
RequestHandle make_preset_update(const VantriToken& token, const std::string& uri, const PresetUpdate& preset,
                                 UpdateCallback success_callback = {}, RequestCallbacks callbacks = {});
RequestHandle make_preset_delete(const VantriToken& token, const std::string& uri, DeleteCallback success_callback = {},
                                 RequestCallbacks callbacks = {});

// ---- ratings ----
// POST base + "/api/v1/" + rateable type in lower case + "/" + id + "/ratings".
RequestHandle make_rating_create(const VantriToken& token, const std::string& rateable_type, const IdArg& rateable_id,
                                 const IdArg& rating, const std::optional<IdArg>& report = std::nullopt,
                                 CreateCallback redirect_callback = {}, RequestCallbacks callbacks = {});

// ---- log files ----
// The upload slot of a new log file: upload address, file key and event-device id.
RequestHandle make_logfile_new(const VantriToken& token, const IdArg& device_id,
                               const std::optional<IdArg>& event_id = std::nullopt,
                               ItemCallback<VantriLogfile> success_callback = {}, RequestCallbacks callbacks = {});
RequestHandle make_logfile_create(const VantriToken& token, const std::string& file_key, const IdArg& eventdevice_id,
                                  CreateCallback redirect_callback = {}, RequestCallbacks callbacks = {});
// No quiet; endpoint is ignored (always base + "/api/v1/logfiles").
RequestHandle make_logfiles_get(const VantriToken& token, const ListQuery& query = {}, PageCallback success_callback = {},
                                RequestCallbacks callbacks = {});
RequestHandle make_logfile_get(const VantriToken& token, const std::string& uri, const ItemQuery& query = {},
                               ItemCallback<VantriLogfile> success_callback = {}, RequestCallbacks callbacks = {});

// ---- friendships ----
RequestHandle make_friendship_get(const VantriToken& token, const std::string& uri, const ItemQuery& query = {},
                                  ItemCallback<VantriFriendship> success_callback = {}, RequestCallbacks callbacks = {});
// A list of the user records of the friends ("users").
RequestHandle make_friendships_get(const VantriToken& token, const std::string& uri, const ListQuery& query = {},
                                   PageCallback success_callback = {}, RequestCallbacks callbacks = {});
RequestHandle make_friendship_create(const VantriToken& token, const IdArg& user_id, CreateCallback redirect_callback = {},
                                     RequestCallbacks callbacks = {});
RequestHandle make_friendship_delete(const VantriToken& token, const std::string& uri,
                                     DeleteCallback success_callback = {}, RequestCallbacks callbacks = {});

// ---- laps ----
RequestHandle make_lap_get(const VantriToken& token, const std::string& uri, const ItemQuery& query = {},
                           ItemCallback<VantriLap> success_callback = {}, RequestCallbacks callbacks = {});
RequestHandle make_laps_get(const VantriToken& token, const std::string& uri, const ListQuery& query = {},
                            PageCallback success_callback = {}, RequestCallbacks callbacks = {});

// ---- alert messages ----
RequestHandle make_alertmessage_get(const VantriToken& token, const std::string& uri, const ItemQuery& query = {},
                                    ItemCallback<VantriAlertMessage> success_callback = {}, RequestCallbacks callbacks = {});
// Without endpoint both ids are needed, else throws NoEndpointOrIdsProvided.
RequestHandle make_alertmessages_get(const VantriToken& token, const ListQuery& query = {},
                                     const std::optional<IdArg>& event_id = std::nullopt,
                                     const std::optional<IdArg>& device_id = std::nullopt,
                                     PageCallback success_callback = {}, RequestCallbacks callbacks = {});
RequestHandle make_alertmessage_create(const VantriToken& token, const IdArg& event_id, const IdArg& device_id,
                                       const std::string& message, const IdArg& priority,
                                       CreateCallback redirect_callback = {}, RequestCallbacks callbacks = {});

// ---- venues (expand "False" by default) ----
RequestHandle make_venue_get(const VantriToken& token, const std::string& uri, const ItemQuery& query = {false, {}},
                             ItemCallback<VantriVenue> success_callback = {}, RequestCallbacks callbacks = {});
RequestHandle make_venues_get(const VantriToken& token, const std::string& uri,
                              const ListQuery& query = {std::nullopt, false, {}, {}, {}}, PageCallback success_callback = {},
                              RequestCallbacks callbacks = {});

}  // namespace velquist::vantri
