#pragma once
// The cloud facade of one logged-in user: built from the user's token, it loads the account and the
// account's user with init_connection and carries the token for every operation.
#include "util/held_secrets.h"
#include "vantri_api/asyncreq.h"
#include "vantri_api/requests.h"
#include "vantri_api/registration.h"
#include "vantri_api/types/vantri_account.h"
#include "vantri_api/types/vantri_token.h"
#include "vantri_api/types/vantri_user.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velquist::vantri {

// The resource objects of the facade: each holds the token and forwards to the request function of the
// same arguments (requests.h); the operations return nothing.
#define VANTRI_FORWARD(member, fn)                                   \
  template <typename... Args>                                        \
  void member(Args&&... args) const {                                \
    fn(token_, std::forward<Args>(args)...);                         \
  }

class VantriResource {
 public:
  explicit VantriResource(VantriToken token) : token_(std::move(token)) {}
  const VantriToken& token() const { return token_; }

 protected:
  VantriToken token_;
};

class VantriAccountAPI : public VantriResource {
 public:
  using VantriResource::VantriResource;
  VANTRI_FORWARD(get, make_account_get)
};

class VantriUsersAPI : public VantriResource {
 public:
  using VantriResource::VantriResource;
  VANTRI_FORWARD(get, make_user_get)
};

class VantriEventsAPI : public VantriResource {
 public:
  using VantriResource::VantriResource;
  VANTRI_FORWARD(list, make_events_get)
  VANTRI_FORWARD(get, make_event_get)
  VANTRI_FORWARD(create, make_event_create)
  VANTRI_FORWARD(update, make_event_update)
  VANTRI_FORWARD(delete_, make_event_delete)
};

class VantriEventDevicesAPI : public VantriResource {
 public:
  using VantriResource::VantriResource;
  VANTRI_FORWARD(list, make_eventdevices_get)
  VANTRI_FORWARD(get, make_eventdevice_get)
  VANTRI_FORWARD(create, make_eventdevice_create)
  VANTRI_FORWARD(update, make_eventdevice_update)
  VANTRI_FORWARD(delete_, make_eventdevice_delete)
};

class VantriDevicesAPI : public VantriResource {
 public:
  using VantriResource::VantriResource;
  VANTRI_FORWARD(list, make_devices_get)
  VANTRI_FORWARD(get, make_device_get)
  VANTRI_FORWARD(create, make_device_create)
  VANTRI_FORWARD(update, make_device_update)
  VANTRI_FORWARD(delete_, make_device_delete)
};

class VantriPresetsAPI : public VantriResource {
 public:
  using VantriResource::VantriResource;
  VANTRI_FORWARD(list, make_presets_get)
  VANTRI_FORWARD(list_my, make_my_presets_get)
  VANTRI_FORWARD(get, make_preset_get)
  VANTRI_FORWARD(create, make_preset_create)
  VANTRI_FORWARD(update, make_preset_update)
  VANTRI_FORWARD(delete_, make_preset_delete)
};

class VantriRatingsAPI : public VantriResource {
 public:
  using VantriResource::VantriResource;
  VANTRI_FORWARD(create, make_rating_create)
};

class VantriLogfilesAPI : public VantriResource {
 public:
  using VantriResource::VantriResource;
  VANTRI_FORWARD(new_, make_logfile_new)
  VANTRI_FORWARD(create, make_logfile_create)
  VANTRI_FORWARD(list, make_logfiles_get)
  VANTRI_FORWARD(get, make_logfile_get)
};

class VantriFriendshipsAPI : public VantriResource {
 public:
  using VantriResource::VantriResource;
  VANTRI_FORWARD(get, make_friendship_get)
  VANTRI_FORWARD(list, make_friendships_get)
  VANTRI_FORWARD(create, make_friendship_create)
  VANTRI_FORWARD(delete_, make_friendship_delete)
};

class VantriLapsAPI : public VantriResource {
 public:
  using VantriResource::VantriResource;
  VANTRI_FORWARD(get, make_lap_get)
  VANTRI_FORWARD(list, make_laps_get)
};

class VantriAlertMessagesAPI : public VantriResource {
 public:
  using VantriResource::VantriResource;
  VANTRI_FORWARD(get, make_alertmessage_get)
  VANTRI_FORWARD(list, make_alertmessages_get)
  VANTRI_FORWARD(create, make_alertmessage_create)
};

// Not part of the facade: venues are read by the track catalogue with its own requests.
class VantriVenuesAPI : public VantriResource {
 public:
  using VantriResource::VantriResource;
  VANTRI_FORWARD(get, make_venue_get)
  VANTRI_FORWARD(list, make_venues_get)
};

#undef VANTRI_FORWARD

// Build it with std::make_shared: init_connection keeps the facade alive until its callbacks have run.
class VantriAPI : public std::enable_shared_from_this<VantriAPI> {
 public:
  using SuccessCallback = std::function<void(const VantriAccount&, const VantriUser&)>;

  explicit VantriAPI(VantriToken token);

  const VantriToken& token() const { return token_; }
  // Loaded by init_connection; written and read on the GUI thread.
  const std::optional<VantriAccount>& vantri_account() const { return vantri_account_; }
  const std::optional<VantriUser>& vantri_user() const { return vantri_user_; }

  // Loads the account, then its user. Callable from any thread; the callbacks run on the GUI thread:
  // success_callback(account, user), or failure_callback(error_type, results, data) on the first failure
  // (a failed account step never asks for the user). Throws VantriApplicationNotRegistered.
  void init_connection(SuccessCallback success_callback, FailureCallback failure_callback);

  // The text views show for a failed request: "Connection Refused" for a refused connection, the text of
  // a non-JSON reply (bytes that are not UTF-8 read by to_valid_utf8, the program's one rule), the members
  // of a JSON reply's "errors" object as "name: first message" joined by "; ", else "Unknown error".
  static std::string extract_api_error(const VantriResult& results);

  const VantriAccountAPI account;
  const VantriEventsAPI events;
  const VantriDevicesAPI devices;
  const VantriFriendshipsAPI friendships;
  const VantriUsersAPI users;
  const VantriEventDevicesAPI eventdevices;
  const VantriLapsAPI laps;
  const VantriAlertMessagesAPI alertmessages;
  const VantriPresetsAPI presets;
  const VantriRatingsAPI ratings;
  const VantriLogfilesAPI logfiles;

 private:
  VantriToken token_;
  vlog::HeldSecret token_held_;  // masked in every log line while this user's facade lives
  std::optional<VantriAccount> vantri_account_;
  std::optional<VantriUser> vantri_user_;
};

}  // namespace velquist::vantri
