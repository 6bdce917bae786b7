#include "app/model/dto/tree_group.h"

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include "app/model/record_json.h"

namespace model {
namespace {

// Children are always written as an array, [] for a leaf, since the tree widgets of the
// pages iterate over it.
boost::json::value WriteChildren(const TreeGroup& node, boost::json::storage_ptr sp) {
  boost::json::array children(sp);
  children.reserve(node.Children.size());
  for (const auto& child : node.Children) children.push_back(ToJson(child, sp));
  return children;
}

bool ReadChildren(const boost::json::value& value, TreeGroup& node, std::string* error) {
  if (value.is_null()) return true;
  if (!value.is_array()) {
    if (error) *error = "field \"children\": expected an array";
    return false;
  }
  node.Children.clear();
  bool ok = true;
  for (const auto& item : value.get_array()) {
    TreeGroup child;
    std::string child_error;
    if (!FromJson(item, child, &child_error) && ok) {
      ok = false;
      if (error) *error = child_error;
    }
    node.Children.push_back(std::move(child));
  }
  return ok;
}

}  // namespace

const FieldTable<TreeGroup>& TreeGroup::Fields() {
  using T = TreeGroup;
  static const FieldTable<T> table = EmbedFields<T, Groups>(
      Groups::Fields(), {
                            {"", "children", CustomJson<T>{&WriteChildren, &ReadChildren}},
                            {"", "isParent", &T::IsParent},
                            {"group_pid", "parentId", &T::ParentID},
                            {"id", "id", &T::Id},
                            {"group_name", "name", &T::Name},
                            {"group_avatar", "icon", &T::Icon},
                        });
  return table;
}

}  // namespace model
