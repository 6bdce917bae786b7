/*
 * Checks the model JSON mapping. ToJson keeps documented key order and names exactly as spelled.
 * Fields marked as quoted are written and read as decimal strings. FromJson enforces types
 * strictly yet keeps reading later fields after a bad one, and falls back to case-insensitive key
 * matching. RecordTime has its own text form. AppendJson, the direct text writer, must produce the
 * same bytes as serializing ToJson's object, including for the flat GroupTree.
 */
#include "app/model/record_json.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <string>
#include <vector>

#include "app/model/do/groups.h"
#include "app/model/do/repo_project.h"
#include "app/model/do/repo_users.h"
#include "app/model/do/repos.h"
#include "app/model/do/role_group_user.h"
#include "app/model/do/user_group.h"
#include "app/model/do/users.h"
#include "app/model/dto/page_role_group_user.h"
#include "app/model/dto/tree_group.h"
#include "app/model/vo/update_user_is_info.h"
#include "app/model/vo/user_login.h"

namespace {

using boost::json::object;
using boost::json::parse;

// boost::json::object keeps insertion order, so this list is the order in which keys are
// serialized.
std::vector<std::string> Keys(const object& o) {
  std::vector<std::string> keys;
  for (const auto& kv : o) keys.emplace_back(kv.key());
  return keys;
}

TEST(RecordJson, UsersKeysInDocumentedOrderWithOddNames) {
  model::Users user;
  user.ID = 3;
  user.UserName = "alice";
  user.UserAvatar = "/a.png";
  user.IsAdmin = true;
  const object json = model::ToJson(user);
  EXPECT_EQ(Keys(json), (std::vector<std::string>{"ID", "CreatedAt", "UpdatedAt", "DeletedAt", "user_name",
                                                  "password", "user_nick_name", "user_real_name", "user_mail",
                                                  "user_avator", "user_desc", "is_auth", "is_delete", "is_admin"}));
  EXPECT_EQ(json.at("ID"), 3);
  // An unset time is written as the zero instant in UTC, while an unset DeletedAt is null rather
  // than a zero time.
  EXPECT_EQ(json.at("CreatedAt"), "0001-01-01T00:00:00Z");
  EXPECT_TRUE(json.at("DeletedAt").is_null());
  EXPECT_EQ(json.at("user_avator"), "/a.png");
  EXPECT_EQ(json.at("is_admin"), true);  // unquoted booleans stay booleans
  EXPECT_EQ(json.at("is_auth"), false);
}

TEST(RecordJson, ReposWritesDeletionFlagAsIsDeleet) {
  model::Repos repo;
  repo.IsDelete = true;
  // The arguments are the civil fields, then nanoseconds and offset seconds. 500000000 ns prints
  // as ".5" with trailing zeros dropped, and a zero offset prints as "Z".
  repo.DeletedAt = model::RecordTime::FromCivil(2024, 5, 1, 10, 20, 30, 500000000, 0);
  const object json = model::ToJson(repo);
  EXPECT_EQ(json.at("is_deleet"), true);
  EXPECT_FALSE(json.contains("is_delete"));
  EXPECT_EQ(json.at("DeletedAt"), "2024-05-01T10:20:30.5Z");
}

TEST(RecordJson, QuotedFieldsAreWrittenAsStrings) {
  model::RepoUsers rule;
  rule.RepoId = 7;
  rule.IsAdmin = -2;
  model::RepoProject project;
  project.RepoId = 4;
  project.ProjCreateUserId = 9;
  const object rule_json = model::ToJson(rule);
  const object project_json = model::ToJson(project);
  // Quoted fields are strings even when zero or negative, as "0" and "-2" show.
  EXPECT_EQ(rule_json.at("repo_id"), "7");
  EXPECT_EQ(rule_json.at("user_id"), "0");
  EXPECT_EQ(rule_json.at("is_admin"), "-2");
  EXPECT_EQ(project_json.at("repo_id"), "4");
  EXPECT_EQ(project_json.at("proj_create_user_id"), 9);  // documented as not quoted
  model::UpdateUserIsInfo flags;
  flags.IsAuth = true;
  // Every member of this form is quoted, booleans included, so they come out as "true" and
  // "false".
  EXPECT_EQ(boost::json::serialize(model::ToJson(flags)),
            R"({"id":"0","is_auth":"true","is_delete":"false","is_admin":"false"})");
}

TEST(RecordJson, QuotedFieldsMustArriveAsStrings) {
  struct Case {
    const char* body;
    bool ok;
    std::uint64_t user_id;
    std::uint64_t group_id;
  } cases[] = {
      {R"({"user_id":"7","group_id":"8"})", true, 7, 8},
      {R"({"user_id":7,"group_id":"8"})", false, 0, 8},  // the bad field alone stays zero
      {R"({"group_id":"8","user_id":7})", false, 0, 8},
      {R"({"user_id":"","group_id":"8"})", false, 0, 8},
      {R"({"user_id":"-1","group_id":"x"})", false, 0, 0},
      {R"({"user_id":"7.0","group_id":"+8"})", false, 0, 0},
      {R"({"user_id":true})", false, 0, 0},
      {R"({"user_id":null,"group_id":"null"})", true, 0, 0},
      {R"({"unknown":1,"user_id":"12"})", true, 12, 0},
  };
  for (const auto& c : cases) {
    model::UserGroup membership;
    std::string error;
    EXPECT_EQ(model::FromJson(parse(c.body), membership, &error), c.ok) << c.body;
    EXPECT_EQ(membership.UserId, c.user_id) << c.body;
    EXPECT_EQ(membership.GroupId, c.group_id) << c.body;
    // The error text is set exactly when the call fails.
    EXPECT_EQ(error.empty(), c.ok) << c.body;
  }
}

TEST(RecordJson, FlagsFormReadsEachFlagOnItsOwn) {
  // An unselected flag arrives as "" and must not stop the flags after it from being read.
  model::UpdateUserIsInfo flags;
  // The call fails on the empty is_auth, yet id and the two later flags are still read.
  EXPECT_FALSE(model::FromJson(parse(R"({"id":"5","is_auth":"","is_delete":"true","is_admin":"true"})"), flags));
  EXPECT_EQ(flags.ID, 5u);
  EXPECT_FALSE(flags.IsAuth);
  EXPECT_TRUE(flags.IsDelete);
  EXPECT_TRUE(flags.IsAdmin);

  model::UpdateUserIsInfo bare;
  // Unquoted values are refused here too: an unquoted number and a bare boolean both fail and
  // leave their fields zero.
  EXPECT_FALSE(model::FromJson(parse(R"({"id":5,"is_admin":true})"), bare));
  EXPECT_EQ(bare.ID, 0u);
  EXPECT_FALSE(bare.IsAdmin);
}

TEST(RecordJson, UnquotedFieldsRefuseOtherTypes) {
  model::Users user;
  std::string error;
  // Three fields are wrong: a number for a string, a quoted boolean and a negative ID. The error
  // holds only the first failure in document order, and the valid password is still read.
  EXPECT_FALSE(model::FromJson(parse(R"({"user_name":5,"password":"pw","is_admin":"true","ID":-1})"), user, &error));
  EXPECT_EQ(error, "field \"user_name\": expected a string");
  EXPECT_EQ(user.UserName, "");
  EXPECT_EQ(user.Password, "pw");
  EXPECT_FALSE(user.IsAdmin);
  EXPECT_EQ(user.ID, 0u);

  model::Users ok;
  EXPECT_TRUE(model::FromJson(parse(R"({"id":4,"user_avator":"x","is_auth":true,
      "CreatedAt":"2024-05-01T10:20:30+08:00","DeletedAt":null})"), ok));
  EXPECT_EQ(ok.ID, 4u);  // keys match ignoring case when no exact name matches
  EXPECT_EQ(ok.UserAvatar, "x");
  EXPECT_TRUE(ok.IsAuth);
  // The offset given in the text survives reading and writing again.
  EXPECT_EQ(ok.CreatedAt.ToRfc3339(), "2024-05-01T10:20:30+08:00");

  model::Users bad_time;
  // A space in place of 'T' is rejected, and so is a non-object value.
  EXPECT_FALSE(model::FromJson(parse(R"({"CreatedAt":"2024-05-01 10:20:30"})"), bad_time));
  EXPECT_FALSE(model::FromJson(parse("[1,2]"), bad_time));
}

TEST(RecordJson, RoundTripKeepsEveryField) {
  model::Groups group;
  group.ID = 11;
  // 600 ns and a one-hour offset test precision and offset through a full write, read and write.
  group.CreatedAt = model::RecordTime::FromCivil(2024, 1, 2, 3, 4, 5, 600, 3600);
  group.GroupPid = 4;
  group.GroupName = "开发";
  group.GroupPyName = "kaifa";
  model::Groups back;
  ASSERT_TRUE(model::FromJson(model::ToJson(group), back));
  // Comparing the two objects checks every field at once, rather than each one by hand.
  EXPECT_EQ(model::ToJson(back), model::ToJson(group));
  EXPECT_EQ(model::ToJson(group).at("group_pid"), "4");
}

TEST(RecordJson, LoginFormUsesItsOwnKeys) {
  model::UserLogin login;
  // The form's own key is "username"; "user_name" is another field's key and is ignored.
  EXPECT_TRUE(model::FromJson(parse(R"({"username":"admin","password":"pw","user_name":"x"})"), login));
  EXPECT_EQ(login.UserName, "admin");
  EXPECT_EQ(login.Password, "pw");
}

TEST(RecordJson, TreeGroupShape) {
  model::TreeGroup root;
  root.GroupPyName = "root";
  root.Id = 1;
  root.Name = "根";
  root.IsParent = true;
  model::TreeGroup child;
  child.Id = 2;
  child.ParentID = 1;
  child.Icon = "i.png";
  root.Children.push_back(child);

  const object json = model::ToJson(root);
  // The node writes the group record's keys first, then its own; "ID" and "id", and "group_name"
  // and "name", are separate members.
  EXPECT_EQ(Keys(json), (std::vector<std::string>{"ID", "CreatedAt", "UpdatedAt", "DeletedAt", "group_pid",
                                                  "group_avatar", "group_name", "group_py_name", "group_desc",
                                                  "children", "isParent", "parentId", "id", "name", "icon"}));
  EXPECT_EQ(json.at("ID"), 0);
  EXPECT_EQ(json.at("id"), 1);
  EXPECT_EQ(json.at("group_name"), "");
  EXPECT_EQ(json.at("name"), "根");
  EXPECT_EQ(json.at("parentId"), 0);  // not quoted, unlike group_pid
  EXPECT_EQ(json.at("group_pid"), "0");
  const auto& children = json.at("children").as_array();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].at("parentId"), 1);
  EXPECT_EQ(children[0].at("icon"), "i.png");
  // A node with no children still writes an empty array rather than omitting the key or writing
  // null.
  EXPECT_TRUE(children[0].at("children").is_array());
  EXPECT_TRUE(children[0].at("children").as_array().empty());
}

TEST(RecordJson, AssignmentRowShape) {
  model::PageRoleGroupUser row;
  row.ID = 5;
  row.UserName = "bob";
  // Both times come last, after the joined names.
  EXPECT_EQ(Keys(model::ToJson(row)), (std::vector<std::string>{"ID", "role_name", "role_py_name", "group_name",
                                                                "user_name", "CreatedAt", "UpdatedAt"}));
}

// The text writer must give byte for byte what serializing the JSON object gives: answers
// written straight as text (the user list, the group tree) keep their documented form.
TEST(RecordJson, TextWriterMatchesTheObjectForm) {
  model::Users user;
  // The largest 64-bit unsigned value must be written exactly, with no conversion through a
  // double.
  user.ID = 18446744073709551615u;
  user.UserName = "名字 \"quoted\" \\ back<slash>&";
  // Built by concatenation so the embedded NUL stays in the string. Line break, tab, other control
  // bytes, DEL and NUL must be escaped the same way by both writers.
  user.UserDesc = std::string("line\nbreak\ttab") + '\x01' + "ctl" + '\x7f' + '\0' + "nul";
  user.IsAuth = true;
  // An 8-hour offset with half a second checks fraction and offset formatting.
  user.CreatedAt = model::RecordTime::FromCivil(2024, 5, 1, 10, 20, 30, 500000000, 8 * 3600);
  user.DeletedAt = model::RecordTime::FromCivil(2025, 1, 2, 3, 4, 5, 0, 0);
  model::RepoUsers rule;  // quoted numbers
  rule.RepoId = 7;
  rule.IsAdmin = -3;
  rule.AclName = "rw";
  model::TreeGroup node;  // a custom member: children written as []
  node.Id = 4;
  node.Name = "组";

  std::string text;
  model::AppendJson(text, user);
  EXPECT_EQ(text, boost::json::serialize(model::ToJson(user)));
  text.clear();
  model::AppendJson(text, rule);
  EXPECT_EQ(text, boost::json::serialize(model::ToJson(rule)));
  text.clear();
  model::AppendJson(text, node);
  EXPECT_EQ(text, boost::json::serialize(model::ToJson(node)));
}

TEST(RecordJson, FlatTreeIsWrittenAsTheNestedTreeWouldBe) {
  // 1 { 2 { 3 }, 4 }, 5; node 6 is reached by no root and must not appear.
  model::GroupTree tree;
  for (std::uint64_t id = 1; id <= 6; ++id) {
    model::TreeGroup node;
    node.Id = id;
    node.Name = "g" + std::to_string(id);
    node.GroupPyName = "py" + std::to_string(id);
    tree.nodes.push_back(node);
  }
  // Children and roots hold indices into nodes, not ids. Index 0 (id 1) has indices 1 and 3 (ids 2
  // and 4), and index 1 has index 2 (id 3). The roots are indices 0 and 4, so index 5 (id 6) is
  // never reached.
  tree.children = {{1, 3}, {2}, {}, {}, {}, {}};
  tree.roots = {0, 4};
  for (std::size_t i : {0u, 1u}) tree.nodes[i].IsParent = true;

  // The expected output is built the other way: flat nodes copied and nested by hand, then
  // serialized through ToJson.
  auto nested = [&](std::size_t i) { model::TreeGroup copy = tree.nodes[i]; return copy; };
  model::TreeGroup one = nested(0), two = nested(1);
  two.Children = {nested(2)};
  one.Children = {two, nested(3)};
  boost::json::array expected{model::ToJson(one), model::ToJson(nested(4))};

  std::string text;
  model::AppendJson(text, tree);
  EXPECT_EQ(text, boost::json::serialize(expected));

  model::GroupTree empty;
  text.clear();
  model::AppendJson(text, empty);
  // An empty tree writes an empty array.
  EXPECT_EQ(text, "[]");
}

}  // namespace
