/*
 * Turns alert actions into JSON objects and back, and builds the prototypes the editor offers.
 * Writing nests an action's fields under its kind name. Reading goes through one lookup that keeps
 * two cases apart: a missing kind key gives a null pointer, while a value of the wrong type
 * throws. The factory picks the reader by name, so its caller passes the kind name along with the
 * whole object.
 */
#include "alerts/alert_action.h"

#include "util/json.h"

#include <stdexcept>

namespace velquist {

namespace {

Json color_to_json(const Rgba& c) { return Json::array({c[0], c[1], c[2], c[3]}); }

Rgba color_from_json(const Json& inner) {
  auto it = inner.find("color");
  // Only a missing key falls back to the default colour. An explicit null is not an array, so it
  // throws below.
  if (it == inner.end()) return ColorAlertAction::DEFAULT_COLOR;
  if (!it->is_array() || it->size() != 4) throw std::invalid_argument("alert action colour is not [r, g, b, a]");
  Rgba out{};
  for (std::size_t i = 0; i < 4; ++i) {
    // Whole numbers pass this test too: [1, 0, 0, 1] is read as 1.0, 0.0, 0.0, 1.0.
    if (!(*it)[i].is_number()) throw std::invalid_argument("alert action colour holds a non-number");
    out[i] = (*it)[i].get<double>();
  }
  return out;
}

// The inner object under key, or null when the key is missing.
const Json* inner_object(const Json& action, const char* key) {
  if (!action.is_object()) throw std::invalid_argument("alert action is not an object");
  auto it = action.find(key);
  if (it == action.end()) return nullptr;
  if (!it->is_object()) throw std::invalid_argument(std::string("alert action ") + key + " is not an object");
  // Points into the caller's object, so it is valid only while that object lives and stays
  // unchanged.
  return &*it;
}

}  // namespace

Json ColorAlertAction::to_dict() const {
  Json inner = Json::object();
  inner["color"] = color_to_json(color_rgba);
  Json out = Json::object();
  out[kName] = std::move(inner);
  return out;
}

std::shared_ptr<ColorAlertAction> ColorAlertAction::from_dict(const Json& action) {
  const Json* inner = inner_object(action, kName);
  if (!inner) return nullptr;
  return std::make_shared<ColorAlertAction>(color_from_json(*inner));
}

std::shared_ptr<ColorAlertAction> ColorAlertAction::from_json(const std::string& text) {
  return from_dict(json::parse_lenient(text));
}

Json PopupAlertAction::to_dict() const {
  Json inner = Json::object();
  inner["message"] = message;
  // The key is written even without a shape, as null; the reader takes null and a missing key
  // alike.
  inner["shape"] = shape ? Json(*shape) : Json(nullptr);
  inner["color"] = color_to_json(color_rgba);
  Json out = Json::object();
  // This kName is the popup's own, which hides the one inherited from the colour action.
  out[kName] = std::move(inner);
  return out;
}

std::shared_ptr<PopupAlertAction> PopupAlertAction::from_dict(const Json& action) {
  const Json* inner = inner_object(action, kName);
  if (!inner) return nullptr;
  std::string message;
  // A missing message is read as an empty text, but null throws, unlike for the shape.
  if (auto it = inner->find("message"); it != inner->end()) {
    if (!it->is_string()) throw std::invalid_argument("popup alert message is not a text");
    message = it->get<std::string>();
  }
  std::optional<std::string> shape;
  if (auto it = inner->find("shape"); it != inner->end() && !it->is_null()) {
    if (!it->is_string()) throw std::invalid_argument("popup alert shape is not a text");
    shape = it->get<std::string>();
  }
  return std::make_shared<PopupAlertAction>(std::move(message), std::move(shape), color_from_json(*inner));
}

std::shared_ptr<PopupAlertAction> PopupAlertAction::from_json(const std::string& text) {
  return from_dict(json::parse_lenient(text));
}

std::vector<std::shared_ptr<BaseAlertAction>> get_alertaction_default_collection(
    const std::vector<std::shared_ptr<BaseAlertAction>>& exclude_filter) {
  std::vector<std::shared_ptr<BaseAlertAction>> prototypes{std::make_shared<PopupAlertAction>("Alert"),
                                                           std::make_shared<ColorAlertAction>()};
  std::vector<std::shared_ptr<BaseAlertAction>> out;
  for (auto& p : prototypes) {
    bool present = false;
    // Kinds are compared by name, not by object, and null entries are skipped. With one popup in
    // the filter, whatever its message, only the colour prototype is returned.
    for (const auto& e : exclude_filter) present = present || (e && e->name() == p->name());
    if (!present) out.push_back(std::move(p));
  }
  return out;
}

std::shared_ptr<BaseAlertAction> AlertActionFactory::create_alertaction_from_dict(const std::string& name,
                                                                                  const Json& action) {
  // The name chooses the reader, which then looks for its own key in the action. If the two
  // disagree, the result is null rather than an exception.
  if (name == ColorAlertAction::kName) return ColorAlertAction::from_dict(action);
  if (name == PopupAlertAction::kName) return PopupAlertAction::from_dict(action);
  throw std::invalid_argument("unknown alert action '" + name + "'");
}

}  // namespace velquist
