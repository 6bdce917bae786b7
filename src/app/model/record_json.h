#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "app/model/field_table.h"

// The JSON form of a record, driven by its field table: one object with the fields in
// table order under their JSON names. Quoted fields are written as strings ("7", "true")
// and must arrive as strings. All functions here are pure and safe from any thread.

namespace model {

// Writers and readers of the member kinds. A reader leaves the member unchanged for a
// JSON null; otherwise it returns false (with the reason in *error) when the value is not
// of the member's form.
boost::json::value TimeToJson(const RecordTime& value, boost::json::storage_ptr sp = {});
bool JsonToText(const boost::json::value& v, std::string& out, std::string_view key, std::string* error);
bool JsonToBool(const boost::json::value& v, bool& out, bool quoted, std::string_view key, std::string* error);
bool JsonToUnsigned(const boost::json::value& v, std::uint64_t& out, bool quoted, std::string_view key,
                    std::string* error);
bool JsonToSigned(const boost::json::value& v, std::int64_t& out, bool quoted, std::string_view key,
                  std::string* error);
bool JsonToTime(const boost::json::value& v, RecordTime& out, std::string_view key, std::string* error);
/// Null clears the time (a live row).
bool JsonToOptionalTime(const boost::json::value& v, std::optional<RecordTime>& out, std::string_view key,
                        std::string* error);
/// Whether `key` equals `name` ignoring ASCII case.
bool JsonKeyMatchesFolded(std::string_view key, std::string_view name);

/// One field's value in the record's JSON form. Its memory comes from `sp`.
template <class R>
boost::json::value FieldToJson(const R& record, const Field<R>& field, boost::json::storage_ptr sp = {}) {
  return std::visit(
      [&](const auto& member) -> boost::json::value {
        using M = std::decay_t<decltype(member)>;
        if constexpr (detail::kIsCustom<M>) {
          return member.write(record, sp);
        } else {
          const auto& v = record.*member;
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::string>) {
            return boost::json::value(v, sp);
          } else if constexpr (std::is_same_v<V, bool>) {
            if (field.Quoted()) return boost::json::value(v ? "true" : "false", sp);
            return boost::json::value(v, sp);
          } else if constexpr (std::is_same_v<V, std::uint64_t> || std::is_same_v<V, std::int64_t>) {
            if (field.Quoted()) return boost::json::value(std::to_string(v), sp);
            return boost::json::value(v, sp);
          } else if constexpr (std::is_same_v<V, RecordTime>) {
            return TimeToJson(v, sp);
          } else {
            return v ? TimeToJson(*v, sp) : boost::json::value(nullptr, sp);
          }
        }
      },
      field.member);
}

/// The record as a JSON object, its fields in table order. Its memory comes from `sp` (the
/// default resource unless given).
template <class R>
boost::json::object ToJson(const R& record, boost::json::storage_ptr sp = {}) {
  boost::json::object out(R::Fields().size(), sp);
  for (const auto& field : R::Fields()) {
    if (!field.json.empty()) out.emplace(field.json, FieldToJson(record, field, sp));
  }
  return out;
}

/// Appends `value` (any JSON value) or `text` (as a JSON string) to `out` as JSON text,
/// written as boost::json::serialize writes it.
void AppendJsonText(std::string& out, const boost::json::value& value);
void AppendJsonString(std::string& out, std::string_view text);

/// Appends the members of the fields [first, last) of R's table that have a JSON name, as
/// `"name":value`, in table order, each after a comma when `*comma` is set (it is set after
/// the first one), so that an object can be written in pieces (a tree node's fields around
/// its children).
template <class R>
void AppendJsonMembers(std::string& out, const R& record, std::size_t first, std::size_t last, bool& comma) {
  const auto& fields = R::Fields();
  for (std::size_t i = first; i < last && i < fields.size(); ++i) {
    const Field<R>& field = fields[i];
    if (field.json.empty()) continue;
    if (comma) out += ',';
    comma = true;
    AppendJsonString(out, field.json);
    out += ':';
    // Text needs no JSON value made first; the whole user list holds hundreds of thousands.
    if (const auto* text = std::get_if<std::string R::*>(&field.member)) {
      AppendJsonString(out, record.**text);
    } else {
      AppendJsonText(out, FieldToJson(record, field));
    }
  }
}

/// Appends the record's JSON form to `out` as text: the text of serializing ToJson(record),
/// without making the object first, for answers of many records written straight into one
/// body.
template <class R>
void AppendJson(std::string& out, const R& record) {
  out += '{';
  bool comma = false;
  AppendJsonMembers(out, record, 0, R::Fields().size(), comma);
  out += '}';
}

/// Reads a JSON value into `out`, key by key in the order of the body. A key names a field
/// by its JSON name, exactly or else ignoring ASCII case; unknown keys are ignored and
/// missing keys leave the field as it was. A value of the wrong form (a bare number for a
/// quoted field, a number for a text, "" for a quoted number ...) leaves that field as it
/// was and the reading goes on with the other keys; the result is then false and *error
/// holds the first fault. A body that is not an object (null excepted) reads nothing.
template <class R>
bool FromJson(const boost::json::value& json, R& out, std::string* error = nullptr) {
  if (json.is_null()) return true;
  if (!json.is_object()) {
    if (error) *error = "expected a JSON object";
    return false;
  }
  const auto& fields = R::Fields();
  bool ok = true;
  std::string first_error;
  for (const auto& entry : json.get_object()) {
    // Named apart (not a structured binding) so that the lambda below may use them under clang 14.
    const std::string_view key = entry.key();
    const boost::json::value& value = entry.value();
    const Field<R>* target = nullptr;
    for (const auto& field : fields) {
      if (!field.json.empty() && field.json == std::string_view(key)) {
        target = &field;
        break;
      }
    }
    if (target == nullptr) {
      for (const auto& field : fields) {
        if (!field.json.empty() && JsonKeyMatchesFolded(key, field.json)) {
          target = &field;
          break;
        }
      }
    }
    if (target == nullptr) continue;
    std::string field_error;
    const bool quoted = target->Quoted();
    const std::string_view name = target->json;
    const bool read = std::visit(
        [&](const auto& member) -> bool {
          using M = std::decay_t<decltype(member)>;
          if constexpr (detail::kIsCustom<M>) {
            return member.read(value, out, &field_error);
          } else {
            auto& v = out.*member;
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::string>) return JsonToText(value, v, name, &field_error);
            else if constexpr (std::is_same_v<V, bool>) return JsonToBool(value, v, quoted, name, &field_error);
            else if constexpr (std::is_same_v<V, std::uint64_t>)
              return JsonToUnsigned(value, v, quoted, name, &field_error);
            else if constexpr (std::is_same_v<V, std::int64_t>)
              return JsonToSigned(value, v, quoted, name, &field_error);
            else if constexpr (std::is_same_v<V, RecordTime>) return JsonToTime(value, v, name, &field_error);
            else return JsonToOptionalTime(value, v, name, &field_error);
          }
        },
        target->member);
    if (!read && ok) {
      ok = false;
      first_error = std::move(field_error);
    }
  }
  if (!ok && error) *error = std::move(first_error);
  return ok;
}

}  // namespace model
