#pragma once
// A node of a shared JSON tree. Configurations are one tree that several holders see at once: a page's
// stored entry in the preferences and the gauge_config of each of its cells are the same object, so a
// gauge that writes into its configuration is saved with the page. A JsonNode keeps the tree's root
// alive and names the node by its path, so it stays valid while values around it change; whoever
// restructures the containers above a node (removing a list entry) points its nodes anew. Editors work
// on a deep copy. GUI thread only, like the trees it points into.
#include "util/json.h"

#include <memory>
#include <string>

namespace velquist {

class JsonNode {
 public:
  // No tree: null().
  JsonNode() = default;
  // The root of a new tree holding value.
  explicit JsonNode(Json value) : root_(std::make_shared<Json>(std::move(value))) {}
  // A node of an existing tree (the root itself with an empty path).
  explicit JsonNode(std::shared_ptr<Json> root, Json::json_pointer path = Json::json_pointer())
      : root_(std::move(root)), path_(std::move(path)) {}

  bool null() const { return !root_; }
  explicit operator bool() const { return root_ != nullptr; }

  // The node's value; creates it (null) where the path does not exist yet. Throws std::logic_error
  // without a tree.
  Json& get() const;
  Json& operator*() const { return get(); }
  Json* operator->() const { return &get(); }
  // Whether the path exists in the tree.
  bool exists() const;

  // The child node under an object key, or a list index.
  JsonNode child(const std::string& key) const { return JsonNode(root_, path_ / key); }
  JsonNode child(std::size_t index) const { return JsonNode(root_, path_ / index); }

  // An independent copy of the node's value (what editors work on).
  Json deep_copy() const { return exists() ? get() : Json(); }

  // The same node of the same tree: identity, not value.
  bool same_node(const JsonNode& o) const { return root_ == o.root_ && path_ == o.path_; }

  const std::shared_ptr<Json>& root() const { return root_; }
  const Json::json_pointer& path() const { return path_; }

 private:
  std::shared_ptr<Json> root_;
  Json::json_pointer path_;
};

namespace json {

// Value equality as configurations and look maps compare: objects regardless of key order, numbers by
// value whatever their kind (1 equals 1.0; true is not 1), lists element by element.
bool same_value(const Json& a, const Json& b);

// The value at obj[key], or null when obj is no object or lacks the key (a missing level counts as
// none, without creating it).
const Json& get_or_null(const Json& obj, const std::string& key);

}  // namespace json
}  // namespace velquist
