/*
 * Turns typed calls into HTTP requests to the cloud service and turns the replies into records,
 * pages or redirects. The public functions choose the address and gather the query or form fields,
 * then pass them to a shared helper for reading an item, reading a list, updating, deleting or
 * creating; the account read builds its own handler. The helpers fetch the token header first,
 * which throws while no application is registered, then wrap the caller's callback in a result
 * handler and start the request. A reply that cannot be converted goes to the failure callback
 * instead of the success callback.
 */
#include "vantri_api/requests.h"

#include "util/log.h"
#include "vantri_api/registration.h"

#include <algorithm>
#include <cctype>

namespace velquist::vantri {

namespace {

// Writes an id for a path or a form field. A string is taken without the quotes that dump() would
// add, and a whole number is written as a plain integer. The rest falls back to its JSON text,
// which for a null is the word null; that is why several callers test an optional id for null
// first.
std::string id_text(const IdArg& id) {
  if (id.is_string()) return id.get<std::string>();
  if (auto whole = json::as_whole(id)) return std::to_string(*whole);
  return id.dump();
}

std::string api(const std::string& path) { return vantri_base_url() + "/api/v1" + path; }

// An unset option is left out of the query altogether. An expand that is set to false is still
// sent, in the form expand_text gives it.
void add_item_params(FormFields& params, const ItemQuery& q) {
  if (q.expand) params.emplace_back("expand", expand_text(*q.expand));
  if (q.quiet) params.emplace_back("quiet", *q.quiet);
}

// Appends to the fields already in params, so a caller can put its own filters in front.
// with_quiet is turned off for the log file list, which then drops a quiet value even when the
// query has one.
void add_list_params(FormFields& params, const ListQuery& q, bool with_quiet = true) {
  if (q.expand) params.emplace_back("expand", expand_text(*q.expand));
  if (with_quiet && q.quiet) params.emplace_back("quiet", *q.quiet);
  if (q.start) params.emplace_back("start", std::to_string(*q.start));
  // A page size above MAX_PER_PAGE is cut to it without notice, so a caller that advances start by
  // the size it asked for would skip records. Step by the number of records received instead.
  if (q.per_page) params.emplace_back("per_page", std::to_string(std::min(*q.per_page, MAX_PER_PAGE)));
}

FormFields list_params(const ListQuery& q) {
  FormFields params;
  add_list_params(params, q);
  return params;
}

FormFields item_params(const ItemQuery& q) {
  FormFields params;
  add_item_params(params, q);
  return params;
}

// Booleans are spelled in two ways: event fields go out as "true" or "false", device and preset
// fields as "1" or "0". Keep each field with the spelling it uses now.
const char* flag_word(bool v) { return v ? "true" : "false"; }
const char* flag_digit(bool v) { return v ? "1" : "0"; }

template <typename T, typename Convert>
RequestHandle item_get(const VantriToken& token, const std::string& uri, std::string key, Convert convert,
                       FormFields params, ItemCallback<T> success_callback, RequestCallbacks callbacks) {
  // The record sits under key in the reply, as in {"user": {...}}, and convert gets only that
  // inner object. A missing key makes at() throw inside the conversion, which try_convert runs
  // with the failure callback at hand, so the success callback is reached only with a finished
  // record.
  HttpHeaders header = get_json_header_token(token);
  ResultHandler on_success;
  if (success_callback) {
    // Copied before callbacks is moved into the request below; reading it after the move could
    // yield an empty callback. The handler captures its values by copy because it may run after
    // this function has returned.
    FailureCallback failure = callbacks.failure_callback;
    on_success = [success_callback, failure, key, convert](const RequestHandle&, const VantriResult& results, RequestContext& data) {
      auto record = try_convert([&](const Json& r) { return convert(r.at(key)); }, failure, results, data);
      if (record) success_callback(*record);
    };
  }
  // A read has no body, hence the nullopt; params go in the last argument, apart from the form
  // fields of the other verbs.
  return make_request_custom_success(uri, std::move(on_success), "GET", std::move(callbacks), Json::object(),
                                     std::nullopt, header, params);
}

RequestHandle list_get(const VantriToken& token, const std::string& uri, std::string payload_name, FormFields params,
                       PageCallback success_callback, RequestCallbacks callbacks) {
  // payload_name is the key the list is found under in the reply, and it need not match the path:
  // livestreams are read from "eventdevices" and friendships from "users". A wrong name here is
  // not noticed until a reply is converted.
  HttpHeaders header = get_json_header_token(token);
  ResultHandler on_success;
  if (success_callback) {
    // Taken before the move at the end, as in item_get, because a page that fails to convert has
    // to be reported through it.
    FailureCallback failure = callbacks.failure_callback;
    on_success = [success_callback, failure, payload_name](const RequestHandle&, const VantriResult& results, RequestContext& data) {
      auto page = try_convert([&](const Json& r) { return get_paged_response_from_json(r, payload_name); }, failure,
                              results, data);
      if (page) success_callback(*page);
    };
  }
  return make_request_custom_success(uri, std::move(on_success), "GET", std::move(callbacks), Json::object(),
                                     std::nullopt, header, params);
}

RequestHandle update_put(const VantriToken& token, const std::string& uri, FormFields body,
                         UpdateCallback success_callback, RequestCallbacks callbacks) {
  // The reply to an update is not converted: the caller gets the results as they came, together
  // with the address that was updated. That address travels in the request's context under
  // "updated_uri", so one callback can serve several updates and still tell them apart.
  HttpHeaders header = get_json_header_token(token);
  ResultHandler on_success;
  if (success_callback) {
    on_success = [success_callback](const RequestHandle&, const VantriResult& results, RequestContext& data) {
      // Falls back to an empty string, rather than throwing, if the context no longer has the
      // entry.
      success_callback(results, data.value("updated_uri", std::string()));
    };
  }
  // The key must stay the same as the one the handler above reads.
  return make_request_custom_success(uri, std::move(on_success), "PUT", std::move(callbacks),
                                     Json{{"updated_uri", uri}}, body, header);
}

RequestHandle delete_request(const VantriToken& token, const std::string& uri, DeleteCallback success_callback,
                             RequestCallbacks callbacks) {
  // Works like update_put but passes on only the deleted address, carried in the context as
  // "deleted_uri". The reply's content is ignored, so a deletion that is answered without a body
  // is handled the same way.
  HttpHeaders header = get_json_header_token(token);
  ResultHandler on_success;
  if (success_callback) {
    on_success = [success_callback](const RequestHandle&, const VantriResult&, RequestContext& data) {
      success_callback(data.value("deleted_uri", std::string()));
    };
  }
  return make_request_custom_success(uri, std::move(on_success), "DELETE", std::move(callbacks),
                                     Json{{"deleted_uri", uri}}, std::nullopt, header);
}

// A creation: the service answers with a redirect to the new resource, which is converted and handed to
// the caller's redirect callback. A 2xx answer names no new resource: the caller hears of it through the
// failure callback ("error"), as of any reply it cannot use.
RequestHandle create_post(const VantriToken& token, const std::string& uri, std::string object_type, FormFields body,
                          CreateCallback redirect_callback, RequestCallbacks callbacks) {
  HttpHeaders header = get_json_header_token(token);
  // Both handlers below need the failure callback, and callbacks is moved away at the end, so the
  // copy is taken first.
  FailureCallback failure = callbacks.failure_callback;
  // Always set, so that the redirect that answers a creation is never taken for a failure.
  callbacks.redirect_callback = [redirect_callback, failure, object_type](const RequestHandle&, const HttpHeaders& headers,
                                                                        const RequestContext& data) {
    // Without a caller's callback the redirect ends here: the resource has been created and there
    // is nobody to tell.
    if (!redirect_callback) return;
    // Declared outside the try block so that only the conversion is guarded. The caller's callback
    // runs after it, and an exception thrown there is not mistaken for a bad redirect.
    std::optional<VantriRedirect> redirect;
    try {
      redirect = get_redirect_from_json(headers, object_type);
    } catch (const std::exception& e) {
      // A redirect is handled from its headers alone, so empty RawBytes take the place of the
      // results that a failure report carries.
      report_conversion_failure(e.what(), failure, RawBytes{}, data);
      return;
    }
    redirect_callback(*redirect);
  };
  // Set whether or not the caller gave a callback, unlike in the other helpers, since a plain 2xx
  // reply is a failure here. For an event the report reads "creation of event answered without a
  // redirect".
  ResultHandler on_success = [object_type, failure](const RequestHandle&, const VantriResult& results, RequestContext& data) {
    report_conversion_failure("creation of " + object_type + " answered without a redirect", failure, results, data);
  };
  // Has to stay last: it moves callbacks, which by now includes the redirect handler installed
  // above.
  return make_request_custom_success(uri, std::move(on_success), "POST", std::move(callbacks), Json::object(), body,
                                     header);
}

std::string lower(std::string s) {
  // The parameter is an unsigned char because tolower is undefined for negative values, which a
  // plain char can hold for bytes outside ASCII.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Tells an unset value from an empty one: an unset value adds no field, while an empty string is
// sent as a field without content.
void add_if(FormFields& f, const char* key, const std::optional<std::string>& v) {
  if (v) f.emplace_back(key, *v);
}

void add_pair_if(FormFields& f, const char* name_key, const char* data_key, const std::optional<std::string>& name,
                 const std::optional<std::string>& data) {
  // An image's name and data go out together or not at all; if just one is given it is dropped
  // without an error.
  if (name && data) {
    f.emplace_back(name_key, *name);
    f.emplace_back(data_key, *data);
  }
}

}  // namespace

// ---- account and users ----

RequestHandle make_account_get(const VantriToken& token, std::optional<bool> expand, const std::optional<std::string>& quiet,
                               AccountCallback success_callback, RequestCallbacks callbacks) {
  // Written out instead of using item_get because a reply without an account gets a report of its
  // own.
  HttpHeaders header = get_json_header_token(token);
  std::string endpoint = api("/account");
  ResultHandler on_success;
  if (success_callback) {
    FailureCallback failure = callbacks.failure_callback;
    on_success = [success_callback, failure](const RequestHandle&, const VantriResult& results, RequestContext& data) {
      // Yields null when the results hold something other than JSON. That case, like JSON that is
      // no object, skips the check below and is left to try_convert.
      const Json* reply = std::get_if<Json>(&results);
      if (reply && reply->is_object()) {
        auto it = reply->find("account");
        // A missing account and a null one are treated alike: the failure callback hears "None"
        // along with the reply, and no conversion is tried.
        if (it == reply->end() || it->is_null()) {
          if (failure) failure("None", results, data);
          return;
        }
      }
      auto account = try_convert([](const Json& r) { return get_account_from_json(r.at("account")); }, failure, results, data);
      if (account) success_callback(*account);
    };
  }
  // The braces fill an ItemQuery by position, expand first and then quiet.
  return make_request_custom_success(endpoint, std::move(on_success), "GET", std::move(callbacks), Json::object(),
                                     std::nullopt, header, item_params({expand, quiet}));
}

RequestHandle make_user_get(const VantriToken& token, const std::string& uri, std::optional<bool> expand,
                            const std::optional<std::string>& quiet, UserCallback success_callback,
                            RequestCallbacks callbacks) {
  // The address is used as given; api() adds nothing to it. The same holds for the other functions
  // that take a uri.
  return item_get<VantriUser>(token, uri, "user", get_user_from_json, item_params({expand, quiet}),
                              std::move(success_callback), std::move(callbacks));
}

RequestHandle make_user_update(const VantriToken& token, const std::string& uri, const UserUpdate& u,
                               UpdateCallback success_callback, RequestCallbacks callbacks) {
  FormFields body;
  // The fields of UserUpdate are plain strings, so empty stands for "not given" and the field is
  // not sent. This differs from add_if, where an empty string that is set does go out; a text
  // cannot be blanked through this call.
  auto add = [&](const char* key, const std::string& v) {
    if (!v.empty()) body.emplace_back(key, v);
  };
  add("user[email]", u.email);
  add("user[password]", u.password);
  add("user[current_password]", u.current_password);
  add("user[time_zone]", u.time_zone);
  add("user[username]", u.username);
  add("user[name]", u.name);
  // Name and data are needed together; with one of them empty neither is sent. The profile image
  // below follows the same rule.
  if (!u.avatar_name.empty() && !u.avatar_data.empty()) {
    add("user[avatar_name]", u.avatar_name);
    add("user[avatar_data]", u.avatar_data);
  }
  if (!u.profile_image_name.empty() && !u.profile_image_data.empty()) {
    add("user[profile_image_name]", u.profile_image_name);
    add("user[profile_image_data]", u.profile_image_data);
  }
  add("user[description]", u.description);
  add("user[permalink]", u.permalink);
  // Each link repeats the same key, which works because FormFields is a list and not a map: two
  // links give two "user[links][]" fields in their order. An empty list sends no such field.
  for (const auto& link : u.links) add("user[links][]", link);
  return update_put(token, uri, body, std::move(success_callback), std::move(callbacks));
}

// ---- events ----

RequestHandle make_events_get(const VantriToken& token, const ListQuery& query, const std::optional<std::string>& title,
                              PageCallback success_callback, RequestCallbacks callbacks) {
  // An endpoint in the query replaces the standard path, and the paging fields and title are still
  // passed along with it. api() is not called in that case.
  std::string endpoint = query.endpoint ? *query.endpoint : api("/events");
  FormFields params = list_params(query);
  add_if(params, "title", title);
  return list_get(token, endpoint, "events", params, std::move(success_callback), std::move(callbacks));
}

RequestHandle make_event_get(const VantriToken& token, const std::string& uri, const ItemQuery& query,
                             ItemCallback<VantriEvent> success_callback, RequestCallbacks callbacks) {
  return item_get<VantriEvent>(token, uri, "event", get_event_from_json, item_params(query), std::move(success_callback),
                               std::move(callbacks));
}

RequestHandle make_event_create(const VantriToken& token, const std::string& title, const std::string& start_time,
                                const std::string& end_time, const std::optional<IdArg>& venue_id,
                                std::optional<bool> is_private, CreateCallback redirect_callback,
                                RequestCallbacks callbacks) {
  // Both times are sent as the text the caller passed, with no parsing or reformatting here.
  FormFields body{{"event[title]", title}, {"event[start_time]", start_time}, {"event[end_time]", end_time}};
  if (venue_id) body.emplace_back("event[venue_id]", id_text(*venue_id));
  if (is_private) body.emplace_back("event[private]", flag_word(*is_private));
  return create_post(token, api("/events"), "event", body, std::move(redirect_callback), std::move(callbacks));
}

RequestHandle make_event_update(const VantriToken& token, const std::string& uri, const std::optional<std::string>& title,
                                const std::optional<std::string>& start_time, const std::optional<std::string>& end_time,
                                const std::optional<IdArg>& venue_id, std::optional<bool> is_private,
                                UpdateCallback success_callback, RequestCallbacks callbacks) {
  FormFields body;
  add_if(body, "event[title]", title);
  add_if(body, "event[start_time]", start_time);
  add_if(body, "event[end_time]", end_time);
  // Unlike its neighbours, this field is part of every update, with an empty value when no venue
  // or a null is given. An update of the title alone therefore sends the title and an empty
  // venue_id, so a caller that wants to name the venue has to pass it each time.
  body.emplace_back("event[venue_id]", venue_id && !venue_id->is_null() ? id_text(*venue_id) : std::string());
  if (is_private) body.emplace_back("event[private]", flag_word(*is_private));
  return update_put(token, uri, body, std::move(success_callback), std::move(callbacks));
}

RequestHandle make_event_delete(const VantriToken& token, const std::string& uri, DeleteCallback success_callback,
                                RequestCallbacks callbacks) {
  return delete_request(token, uri, std::move(success_callback), std::move(callbacks));
}

// ---- event devices ----

RequestHandle make_eventdevices_get(const VantriToken& token, const ListQuery& query, const std::optional<IdArg>& event_id,
                                    PageCallback success_callback, RequestCallbacks callbacks) {
  std::string endpoint;
  // An explicit endpoint wins over the id. Otherwise the id builds the path, so event 42 reads
  // "/api/v1/events/42/devices"; a null id counts as missing.
  if (query.endpoint) {
    endpoint = *query.endpoint;
  } else if (event_id && !event_id->is_null()) {
    endpoint = api("/events/" + id_text(*event_id) + "/devices");
  } else {
    // Thrown straight to the caller before any request exists, so the failure callback is not
    // called.
    throw NoEndpointOrIdsProvided();
  }
  return list_get(token, endpoint, "eventdevices", list_params(query), std::move(success_callback), std::move(callbacks));
}

RequestHandle make_livestreams_get(const VantriToken& token, const ListQuery& query, PageCallback success_callback,
                                   RequestCallbacks callbacks) {
  std::string endpoint = query.endpoint ? *query.endpoint : api("/livestreams");
  // The reply is read as event devices, under the same key as in make_eventdevices_get.
  return list_get(token, endpoint, "eventdevices", list_params(query), std::move(success_callback), std::move(callbacks));
}

RequestHandle make_eventdevice_get(const VantriToken& token, const std::string& uri, const ItemQuery& query,
                                   ItemCallback<VantriEventDevice> success_callback, RequestCallbacks callbacks) {
  return item_get<VantriEventDevice>(token, uri, "eventdevice", get_eventdevice_from_json, item_params(query),
                                     std::move(success_callback), std::move(callbacks));
}

RequestHandle make_eventdevice_create(const VantriToken& token, const IdArg& event_id, const IdArg& device_id,
                                      const std::string& name, const std::string& comp_number,
                                      CreateCallback redirect_callback, RequestCallbacks callbacks) {
  // The event is not among the fields: it is named by the path below, and the body describes only
  // the device's entry in it.
  FormFields body{{"eventdevice[device_id]", id_text(device_id)},
                  {"eventdevice[name]", name},
                  {"eventdevice[comp_number]", comp_number}};
  return create_post(token, api("/events/" + id_text(event_id) + "/devices"), "eventdevice", body,
                     std::move(redirect_callback), std::move(callbacks));
}

RequestHandle make_eventdevice_update(const VantriToken& token, const std::string& uri,
                                      const std::optional<IdArg>& device_id, const std::optional<std::string>& name,
                                      const std::optional<std::string>& comp_number, UpdateCallback success_callback,
                                      RequestCallbacks callbacks) {
  // Only the values that are set are sent, so a call with none of them makes an update with an
  // empty body.
  FormFields body;
  if (device_id) body.emplace_back("eventdevice[device_id]", id_text(*device_id));
  add_if(body, "eventdevice[name]", name);
  add_if(body, "eventdevice[comp_number]", comp_number);
  return update_put(token, uri, body, std::move(success_callback), std::move(callbacks));
}

RequestHandle make_eventdevice_delete(const VantriToken& token, const std::string& uri, DeleteCallback success_callback,
                                      RequestCallbacks callbacks) {
  return delete_request(token, uri, std::move(success_callback), std::move(callbacks));
}

// ---- devices ----

RequestHandle make_devices_get(const VantriToken& token, const ListQuery& query, PageCallback success_callback,
                               RequestCallbacks callbacks) {
  std::string endpoint = query.endpoint ? *query.endpoint : api("/devices");
  return list_get(token, endpoint, "devices", list_params(query), std::move(success_callback), std::move(callbacks));
}

RequestHandle make_device_get(const VantriToken& token, const std::string& uri, const ItemQuery& query,
                              ItemCallback<VantriDevice> success_callback, RequestCallbacks callbacks) {
  return item_get<VantriDevice>(token, uri, "device", get_device_from_json, item_params(query),
                                std::move(success_callback), std::move(callbacks));
}

RequestHandle make_device_create(const VantriToken& token, const std::string& name, bool is_private,
                                 const std::optional<std::string>& avatar_name, const std::optional<std::string>& avatar_data,
                                 CreateCallback redirect_callback, RequestCallbacks callbacks) {
  // The private flag is a plain bool here and always sent; in the update it is optional and left
  // out when unset.
  FormFields body{{"device[name]", name}, {"device[private]", flag_digit(is_private)}};
  add_pair_if(body, "device[avatar_name]", "device[avatar_data]", avatar_name, avatar_data);
  return create_post(token, api("/devices"), "device", body, std::move(redirect_callback), std::move(callbacks));
}

RequestHandle make_device_update(const VantriToken& token, const std::string& uri, const std::optional<std::string>& name,
                                 std::optional<bool> is_private, const std::optional<std::string>& avatar_name,
                                 const std::optional<std::string>& avatar_data, UpdateCallback success_callback,
                                 RequestCallbacks callbacks) {
  FormFields body;
  add_if(body, "device[name]", name);
  if (is_private) body.emplace_back("device[private]", flag_digit(*is_private));
  // Changing the picture takes both its name and its data, as at creation.
  add_pair_if(body, "device[avatar_name]", "device[avatar_data]", avatar_name, avatar_data);
  return update_put(token, uri, body, std::move(success_callback), std::move(callbacks));
}

RequestHandle make_device_delete(const VantriToken& token, const std::string& uri, DeleteCallback success_callback,
                                 RequestCallbacks callbacks) {
  return delete_request(token, uri, std::move(success_callback), std::move(callbacks));
}

// ---- presets ----

namespace {
RequestHandle presets_list(const VantriToken& token, const std::string& default_endpoint, const std::string& type,
                           const std::optional<std::string>& search, const ListQuery& query,
                           PageCallback success_callback, RequestCallbacks callbacks) {
  // Serves the public and the user's own list, which differ only in the default path. An endpoint
  // in the query replaces either one.
  std::string endpoint = query.endpoint ? *query.endpoint : default_endpoint;
  // The type is always sent and comes first, followed by the search text if set and then the
  // paging fields.
  FormFields params{{"type", type}};
  add_if(params, "search", search);
  add_list_params(params, query);
  return list_get(token, endpoint, "presets", params, std::move(success_callback), std::move(callbacks));
}
}  // namespace

RequestHandle make_presets_get(const VantriToken& token, const std::string& type, const std::optional<std::string>& search,
                               const ListQuery& query, PageCallback success_callback, RequestCallbacks callbacks) {
  return presets_list(token, api("/presets"), type, search, query, std::move(success_callback), std::move(callbacks));
}

RequestHandle make_my_presets_get(const VantriToken& token, const std::string& type,
                                  const std::optional<std::string>& search, const ListQuery& query,
                                  PageCallback success_callback, RequestCallbacks callbacks) {
  return presets_list(token, api("/users/me/presets"), type, search, query, std::move(success_callback),
                      std::move(callbacks));
}

RequestHandle make_preset_get(const VantriToken& token, const std::string& uri, const ItemQuery& query,
                              ItemCallback<VantriPreset> success_callback, RequestCallbacks callbacks) {
  return item_get<VantriPreset>(token, uri, "preset", get_preset_from_json, item_params(query),
                                std::move(success_callback), std::move(callbacks));
}

RequestHandle make_preset_create(const VantriToken& token, const std::string& name, const std::string& notes,
                                 const std::string& preset_data, const std::string& type, bool is_private,
                                 const std::optional<std::string>& preview_image_name,
                                 const std::optional<std::string>& preview_image_data, CreateCallback redirect_callback,
                                 RequestCallbacks callbacks) {
  FormFields body{{"preset[name]", name},
                  {"preset[notes]", notes},
                  {"preset[preset_data]", preset_data},
                  {"preset[type]", type},
                  {"preset[private]", flag_digit(is_private)}};
  // The preview image is optional, but its name and data are sent only as a pair.
  add_pair_if(body, "preset[preview_image_name]", "preset[preview_image_data]", preview_image_name, preview_image_data);
  return create_post(token, api("/presets"), "preset", body, std::move(redirect_callback), std::move(callbacks));
}

RequestHandle make_preset_update(const VantriToken& token, const std::string& uri, const PresetUpdate& p,
                                 UpdateCallback success_callback, RequestCallbacks callbacks) {
  // No type is sent with an update; it is given only when the preset is created. Fields left unset
  // stay out of the body.
  FormFields body;
  add_if(body, "preset[name]", p.name);
  add_if(body, "preset[notes]", p.notes);
  add_if(body, "preset[preset_data]", p.preset_data);
  if (p.is_private) body.emplace_back("preset[private]", flag_digit(*p.is_private));
  add_if(body, "preset[preview_image_name]", p.preview_image_name);
  add_if(body, "preset[preview_image_data]", p.preview_image_data);
  return update_put(token, uri, body, std::move(success_callback), std::move(callbacks));
}

RequestHandle make_preset_delete(const VantriToken& token, const std::string& uri, DeleteCallback success_callback,
                                 RequestCallbacks callbacks) {
  return delete_request(token, uri, std::move(success_callback), std::move(callbacks));
}

// ---- ratings ----

RequestHandle make_rating_create(const VantriToken& token, const std::string& rateable_type, const IdArg& rateable_id,
                                 const IdArg& rating, const std::optional<IdArg>& report, CreateCallback redirect_callback,
                                 RequestCallbacks callbacks) {
  // The rating goes through id_text, so the caller may pass it as a number or as text: 5 and "5"
  // both send "5".
  FormFields body{{"rating[rating]", id_text(rating)}};
  if (report) body.emplace_back("rating[report]", id_text(*report));
  // The type becomes part of the path after lowering its case, and nothing else is done to it:
  // "Presets" with id 7 gives "/api/v1/presets/7/ratings". The caller must pass the word in the
  // form the path uses, plural included.
  return create_post(token, api("/" + lower(rateable_type) + "/" + id_text(rateable_id) + "/ratings"), "rating", body,
                     std::move(redirect_callback), std::move(callbacks));
}

// ---- log files ----

RequestHandle make_logfile_new(const VantriToken& token, const IdArg& device_id, const std::optional<IdArg>& event_id,
                               ItemCallback<VantriLogfile> success_callback, RequestCallbacks callbacks) {
  // The ids are query parameters, since this is a GET and has no body. A null event is treated
  // like an absent one and left out.
  FormFields params{{"device_id", id_text(device_id)}};
  if (event_id && !event_id->is_null()) params.emplace_back("event_id", id_text(*event_id));
  return item_get<VantriLogfile>(token, api("/logfiles/new"), "logfile", get_logfile_from_json, params,
                                 std::move(success_callback), std::move(callbacks));
}

RequestHandle make_logfile_create(const VantriToken& token, const std::string& file_key, const IdArg& eventdevice_id,
                                  CreateCallback redirect_callback, RequestCallbacks callbacks) {
  FormFields body{{"logfile[file_key]", file_key}, {"logfile[eventdevice_id]", id_text(eventdevice_id)}};
  return create_post(token, api("/logfiles"), "logfile", body, std::move(redirect_callback), std::move(callbacks));
}

RequestHandle make_logfiles_get(const VantriToken& token, const ListQuery& query, PageCallback success_callback,
                                RequestCallbacks callbacks) {
  FormFields params;
  // The false keeps quiet out of the query; expand, start and per_page are sent as for other
  // lists.
  add_list_params(params, query, false);
  return list_get(token, api("/logfiles"), "logfiles", params, std::move(success_callback), std::move(callbacks));
}

RequestHandle make_logfile_get(const VantriToken& token, const std::string& uri, const ItemQuery& query,
                               ItemCallback<VantriLogfile> success_callback, RequestCallbacks callbacks) {
  return item_get<VantriLogfile>(token, uri, "logfile", get_logfile_from_json, item_params(query),
                                 std::move(success_callback), std::move(callbacks));
}

// ---- friendships ----

RequestHandle make_friendship_get(const VantriToken& token, const std::string& uri, const ItemQuery& query,
                                  ItemCallback<VantriFriendship> success_callback, RequestCallbacks callbacks) {
  return item_get<VantriFriendship>(token, uri, "friendship", get_friendship_from_json, item_params(query),
                                    std::move(success_callback), std::move(callbacks));
}

RequestHandle make_friendships_get(const VantriToken& token, const std::string& uri, const ListQuery& query,
                                   PageCallback success_callback, RequestCallbacks callbacks) {
  // The entries of this list are converted as users, not as friendships, which is why the key
  // differs from the one make_friendship_get uses.
  return list_get(token, uri, "users", list_params(query), std::move(success_callback), std::move(callbacks));
}

RequestHandle make_friendship_create(const VantriToken& token, const IdArg& user_id, CreateCallback redirect_callback,
                                     RequestCallbacks callbacks) {
  FormFields body{{"friendship[user_id]", id_text(user_id)}};
  // The new friendship comes back as a redirect, so the caller learns its address through
  // redirect_callback and not from a reply body.
  return create_post(token, api("/friendships"), "friendship", body, std::move(redirect_callback), std::move(callbacks));
}

RequestHandle make_friendship_delete(const VantriToken& token, const std::string& uri, DeleteCallback success_callback,
                                     RequestCallbacks callbacks) {
  return delete_request(token, uri, std::move(success_callback), std::move(callbacks));
}

// ---- laps ----

RequestHandle make_lap_get(const VantriToken& token, const std::string& uri, const ItemQuery& query,
                           ItemCallback<VantriLap> success_callback, RequestCallbacks callbacks) {
  return item_get<VantriLap>(token, uri, "lap", get_lap_from_json, item_params(query), std::move(success_callback),
                             std::move(callbacks));
}

RequestHandle make_laps_get(const VantriToken& token, const std::string& uri, const ListQuery& query,
                            PageCallback success_callback, RequestCallbacks callbacks) {
  // The list's address is the uri argument, because there is no standard path to fall back on; the
  // query adds only expand, quiet and the paging fields.
  return list_get(token, uri, "laps", list_params(query), std::move(success_callback), std::move(callbacks));
}

// ---- alert messages ----

RequestHandle make_alertmessage_get(const VantriToken& token, const std::string& uri, const ItemQuery& query,
                                    ItemCallback<VantriAlertMessage> success_callback, RequestCallbacks callbacks) {
  return item_get<VantriAlertMessage>(token, uri, "alertmessage", get_alertmessage_from_json, item_params(query),
                                      std::move(success_callback), std::move(callbacks));
}

RequestHandle make_alertmessages_get(const VantriToken& token, const ListQuery& query,
                                     const std::optional<IdArg>& event_id, const std::optional<IdArg>& device_id,
                                     PageCallback success_callback, RequestCallbacks callbacks) {
  std::string endpoint;
  if (query.endpoint) {
    endpoint = *query.endpoint;
  } else if (event_id && !event_id->is_null() && device_id && !device_id->is_null()) {
    endpoint = api("/events/" + id_text(*event_id) + "/devices/" + id_text(*device_id) + "/alertmessages");
  } else {
    throw NoEndpointOrIdsProvided();
  }
  return list_get(token, endpoint, "alertmessages", list_params(query), std::move(success_callback), std::move(callbacks));
}

RequestHandle make_alertmessage_create(const VantriToken& token, const IdArg& event_id, const IdArg& device_id,
                                       const std::string& message, const IdArg& priority,
                                       CreateCallback redirect_callback, RequestCallbacks callbacks) {
  // The body holds only the text and its priority; the event and the device it is meant for are
  // named by the path.
  FormFields body{{"alertmessage[message]", message}, {"alertmessage[priority]", id_text(priority)}};
  return create_post(token, api("/events/" + id_text(event_id) + "/devices/" + id_text(device_id) + "/alertmessages"),
                     "alertmessage", body, std::move(redirect_callback), std::move(callbacks));
}

// ---- venues ----

RequestHandle make_venue_get(const VantriToken& token, const std::string& uri, const ItemQuery& query,
                             ItemCallback<VantriVenue> success_callback, RequestCallbacks callbacks) {
  return item_get<VantriVenue>(token, uri, "venue", get_venue_from_json, item_params(query), std::move(success_callback),
                               std::move(callbacks));
}

RequestHandle make_venues_get(const VantriToken& token, const std::string& uri, const ListQuery& query,
                              PageCallback success_callback, RequestCallbacks callbacks) {
  // As with laps, the caller supplies the whole address; the reply's list is expected under
  // "venues".
  return list_get(token, uri, "venues", list_params(query), std::move(success_callback), std::move(callbacks));
}

}  // namespace velquist::vantri
