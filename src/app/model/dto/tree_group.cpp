#include "app/model/dto/tree_group.h"

#include <stdexcept>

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

void AppendJson(std::string& out, const GroupTree& tree) {
  const FieldTable<TreeGroup>& fields = TreeGroup::Fields();
  static const std::size_t kChildren = [&] {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].json == "children") return i;
    }
    throw std::logic_error("TreeGroup has no children field");
  }();
  // One entry per array being written: the list of node indexes, the next one to write,
  // and the node whose "children" the array is (none for the outermost).
  struct OpenArray {
    const std::vector<std::size_t>* items;
    std::size_t next;
    const TreeGroup* owner;
  };
  std::vector<OpenArray> open{{&tree.roots, 0, nullptr}};
  // A node takes about 300 bytes; growing a body of megabytes step by step would copy it
  // each time into freshly mapped memory.
  std::size_t written = tree.roots.size();
  for (const auto& children : tree.children) written += children.size();
  out.reserve(out.size() + written * 320);
  out += '[';
  while (!open.empty()) {
    OpenArray& top = open.back();
    if (top.next == top.items->size()) {
      out += ']';
      const TreeGroup* owner = top.owner;
      open.pop_back();
      if (owner == nullptr) continue;
      bool comma = true;
      AppendJsonMembers(out, *owner, kChildren + 1, fields.size(), comma);
      out += '}';
      continue;
    }
    const std::size_t index = (*top.items)[top.next++];
    if (top.next > 1) out += ',';
    const TreeGroup& node = tree.nodes[index];
    out += '{';
    bool comma = false;
    AppendJsonMembers(out, node, 0, kChildren, comma);
    if (comma) out += ',';
    out += '"';
    out += fields[kChildren].json;
    out += "\":[";
    open.push_back({&tree.children[index], 0, &node});
  }
}

}  // namespace model
