#pragma once
// Alert actions and their JSON form: an object with exactly one key, the action's name, whose value
// holds the action's fields. The alert engine applies them; the preferences store persists them.
#include "util/color.h"
#include "util/json.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

class BaseAlertAction {
 public:
  virtual ~BaseAlertAction() = default;
  // The name in the JSON form; empty for the base.
  virtual std::string name() const { return ""; }
  virtual std::string title() const { return ""; }
  // The action object {name: {...}}.
  virtual Json to_dict() const { return Json::object(); }
  std::string to_json() const { return json::to_wire(to_dict()); }
  // A new action with the same persistent fields (not active, not squelched).
  virtual std::shared_ptr<BaseAlertAction> clone() const { return std::make_shared<BaseAlertAction>(); }

  // True while the engine has the action applied; written and read on the alert thread.
  std::atomic<bool> is_active{false};
};

class ColorAlertAction : public BaseAlertAction {
 public:
  static constexpr const char* kName = "color_alertaction";
  static constexpr Rgba DEFAULT_COLOR{1.0, 0.0, 0.0, 1.0};
  static constexpr const char* PREVIEW_IMAGE = "color_alertaction_preview.jpg";

  explicit ColorAlertAction(const std::optional<Rgba>& color = std::nullopt) : color_rgba(color.value_or(DEFAULT_COLOR)) {}

  std::string name() const override { return kName; }
  std::string title() const override { return "Set Gauge Color"; }
  Json to_dict() const override;
  std::shared_ptr<BaseAlertAction> clone() const override { return std::make_shared<ColorAlertAction>(color_rgba); }

  // Reads an action object; no value when its key "color_alertaction" is missing. Throws
  // std::invalid_argument on a malformed value.
  static std::shared_ptr<ColorAlertAction> from_dict(const Json& action);
  static std::shared_ptr<ColorAlertAction> from_json(const std::string& text);

  Rgba color_rgba;
};

class PopupAlertAction : public ColorAlertAction {
 public:
  static constexpr const char* kName = "popup_alertaction";
  static constexpr const char* PREVIEW_IMAGE = "popup_alertaction_preview.jpg";

  explicit PopupAlertAction(std::string message = "", std::optional<std::string> shape = std::nullopt,
                            const std::optional<Rgba>& color = std::nullopt)
      : ColorAlertAction(color), message(std::move(message)), shape(std::move(shape)) {}

  std::string name() const override { return kName; }
  std::string title() const override { return "Popup: \"" + message + "\""; }
  Json to_dict() const override;
  std::shared_ptr<BaseAlertAction> clone() const override {
    return std::make_shared<PopupAlertAction>(message, shape, color_rgba);
  }

  static std::shared_ptr<PopupAlertAction> from_dict(const Json& action);
  static std::shared_ptr<PopupAlertAction> from_json(const std::string& text);

  std::string message;
  // No value (no shape), "triangle", "octagon" or "none".
  std::optional<std::string> shape;
  // Set when the popup was answered in the alert bar; cleared at each activation.
  std::atomic<bool> is_squelched{false};
};

// The prototype actions the editor offers, new objects at every call: a popup with the message "Alert",
// no shape and the default colour, then a colour action; a kind already present in exclude_filter is
// left out, so a rule holds at most one action of each kind.
std::vector<std::shared_ptr<BaseAlertAction>> get_alertaction_default_collection(
    const std::vector<std::shared_ptr<BaseAlertAction>>& exclude_filter);

class AlertActionFactory {
 public:
  // The action read from an action object by the reader registered for name. Throws
  // std::invalid_argument for an unknown name or a malformed object.
  static std::shared_ptr<BaseAlertAction> create_alertaction_from_dict(const std::string& name, const Json& action);
};

}  // namespace velquist
