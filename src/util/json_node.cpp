/*
 * Resolves a node by walking its path from the shared root on each access, so no reference into
 * the tree is kept between calls.
 */
#include "util/json_node.h"

#include <stdexcept>

namespace velquist {

Json& JsonNode::get() const {
  if (!root_) throw std::logic_error("JsonNode: no tree");
  return (*root_)[path_];
}

bool JsonNode::exists() const { return root_ && root_->contains(path_); }

namespace json {

bool same_value(const Json& a, const Json& b) {
  if (a.is_number() && b.is_number()) {
    // Whole numbers skip the conversion to double, which would round 9007199254740993 to
    // 9007199254740992 and call the two equal.
    if (is_whole(a) && is_whole(b)) return a == b;
    return a.get<double>() == b.get<double>();
  }
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    // With equal sizes and unique keys, finding each key of a in b is enough.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !same_value(*it, *other)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_value(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

const Json& get_or_null(const Json& obj, const std::string& key) {
  // Static, so the returned reference outlives the call.
  static const Json null_value;
  if (!obj.is_object()) return null_value;
  auto it = obj.find(key);
  return it == obj.end() ? null_value : *it;
}

}  // namespace json
}  // namespace velquist
