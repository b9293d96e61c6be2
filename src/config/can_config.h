#pragma once
// CAN bus settings, the rule that takes one value out of a CAN frame, the user's CAN channels and the
// OBD-II parameters, with their logger JSON forms.
#include "config/base_channel.h"
#include "util/json.h"

#include <string>
#include <vector>

namespace velquist {

// The logger takes at most this many OBD-II parameters.
inline constexpr int OBD2_CONFIG_MAX_PIDS = 20;

class CanConfig {
 public:
  static inline const std::string JSON_KEY = "canCfg";
  static inline const std::vector<int> DEFAULT_BAUD_RATE = {0, 0};
  static inline const std::vector<int> DEFAULT_TERMINATION_ENABED = {0, 0};

  bool enabled = false;
  std::vector<int> baudRate = DEFAULT_BAUD_RATE;                      // bits per second, one per bus
  std::vector<int> termination_enabled = DEFAULT_TERMINATION_ENABED;  // 0/1, one per bus

  // Reads the inner "canCfg" object. "baud" is required; an absent "term" resets the termination to
  // [0, 0], a null one leaves it. Clears stale. All or nothing: a fault raises ConfigLoadError.
  void fromJson(const Json& can_cfg_json);
  // {"canCfg": {"en": 1 or 0, "baud": [...], "term": [...]}}
  Json toJson() const;

  bool stale() const { return stale_; }
  void set_stale(bool value) { stale_ = value; }

  bool operator==(const CanConfig&) const = default;

 private:
  bool stale_ = false;
};

// Where a value sits in a CAN frame and how it is scaled.
class CANMapping {
 public:
  static constexpr int CAN_MAPPING_TYPE_UNSIGNED = 0;
  static constexpr int CAN_MAPPING_TYPE_SIGNED = 1;
  static constexpr int CAN_MAPPING_TYPE_FLOAT = 2;
  static constexpr int CAN_MAPPING_TYPE_SIGN_MAGNITUDE = 3;
  static constexpr int ID_MASK_DISABLED = 0;
  static constexpr int CONVERSION_FILTER_DISABLED = 0;
  static constexpr int SUB_ID_DISABLED = -1;

  bool bit_mode = false;  // offset and length count bits instead of bytes
  int type = CAN_MAPPING_TYPE_UNSIGNED;
  int can_bus = 0;
  long long can_id = 0;
  int sub_id = SUB_ID_DISABLED;
  long long can_mask = ID_MASK_DISABLED;
  bool endian = false;  // true: big-endian
  int offset = 0;
  int length = 1;
  Json multiplier = 1.0;
  Json divider = 1.0;
  Json adder = 0.0;
  int conversion_filter_id = CONVERSION_FILTER_DISABLED;

  // Each mapping key present replaces its field; returns the mapping.
  CANMapping& from_json_dict(const Json& json_dict);
  // bm, type, bus, id, subId, idMask, offset, len, mult, div, add, bigEndian, filtId
  Json to_json_dict() const;
  // Appends the mapping keys to an object (flat channel forms).
  void appendJson(Json& obj) const;
  // Every field but sub_id equal.
  bool equals(const CANMapping* other) const;

  bool operator==(const CANMapping&) const = default;
};

class CANChannel : public BaseChannel {
 public:
  CANMapping mapping;

  // Reads the channel keys and the mapping from one flat object; returns the channel.
  CANChannel& from_json_dict(const Json& json_dict);
  Json to_json_dict() const;
  bool same_as(const BaseChannel& other) const override;
};

class CANChannels : public BaseConfig {
 public:
  static inline const std::string JSON_KEY = "canChanCfg";

  bool enabled = false;
  std::vector<CANChannel> channels;

  // "en" replaces enabled; a "chans" list (even empty) replaces the channels. Stale is left alone.
  CANChannels& from_json_dict(const Json& json_dict);
  // {"canChanCfg": {"en": 1 or 0, "chans": [...]}}
  Json to_json_dict() const;

  bool stale() const override { return stale_; }
  void set_stale(bool value) override { stale_ = value; }

  std::vector<const BaseChannel*> base_channels() const override;
  std::vector<BaseChannel*> base_channels() override;

 private:
  bool stale_ = false;
};

// One OBD-II parameter.
class PidConfig : public BaseChannel {
 public:
  static constexpr long long DEFAULT_PID = 1;
  static constexpr int DEFAULT_MODE = 1;
  static constexpr long long OBDII_MODE_11_BIT_CAN_ID_RESPONSE = 2024;       // 0x7E8
  static constexpr long long OBDII_MODE_29_BIT_CAN_ID_RESPONSE = 417001744;  // 0x18DAF110

  long long pid = DEFAULT_PID;
  int mode = DEFAULT_MODE;
  bool passive = false;
  CANMapping mapping;

  // Reads the channel keys, pid, mode, pass and the mapping from one flat object.
  void fromJson(const Json& json_dict);
  // Channel keys, then pid, mode, pass, then the mapping keys.
  Json toJson() const;
  // BaseChannel::equals, and the same pid, mode, passive flag and mapping (CANMapping::equals).
  bool equals(const PidConfig* other) const;
  bool same_as(const BaseChannel& other) const override;
};

class Obd2Config : public BaseConfig {
 public:
  static inline const std::string JSON_KEY = "obd2Cfg";

  std::vector<PidConfig> pids;
  bool enabled = false;

  std::vector<PidConfig>& channels() { return pids; }
  const std::vector<PidConfig>& channels() const { return pids; }

  // "en" replaces enabled; a "pids" list (even empty) replaces the PIDs. Stale is left alone.
  void fromJson(const Json& json_dict);
  // {"obd2Cfg": {"en": 1 or 0, "pids": [...]}} with at most OBD2_CONFIG_MAX_PIDS PIDs; a longer list
  // is cut and a warning logged, since the logger would not take the rest.
  Json toJson() const;

  bool stale() const override { return stale_; }
  void set_stale(bool value) override { stale_ = value; }

  std::vector<const BaseChannel*> base_channels() const override;
  std::vector<BaseChannel*> base_channels() override;

 private:
  bool stale_ = false;
};

}  // namespace velquist
