#pragma once
#include <cstdint>
#include <functional>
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

/// Makes a custom member's JSON value with the memory resource given.
using CustomWriter = std::function<boost::json::value(boost::json::storage_ptr)>;

/// Hands one field's value, in the form its JSON takes, to `sink`: `sink.Text(string_view)`
/// for text, quoted fields and times, `sink.Bool`, `sink.Number` (std::uint64_t or
/// std::int64_t), `sink.Null()` for a time not set, and `sink.Custom(write)` for a custom
/// member, whose `write(storage)` makes its JSON value. The one place that decides how each
/// kind of member is written.
template <class R, class Sink>
void VisitJsonValue(const R& record, const Field<R>& field, Sink& sink) {
  std::visit(
      [&](const auto& member) {
        using M = std::decay_t<decltype(member)>;
        if constexpr (detail::kIsCustom<M>) {
          sink.Custom([&](boost::json::storage_ptr sp) { return member.write(record, std::move(sp)); });
        } else {
          const auto& v = record.*member;
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::string>) {
            sink.Text(v);
          } else if constexpr (std::is_same_v<V, bool>) {
            if (field.Quoted()) sink.Text(v ? "true" : "false");
            else sink.Bool(v);
          } else if constexpr (std::is_same_v<V, std::uint64_t> || std::is_same_v<V, std::int64_t>) {
            if (field.Quoted()) sink.Text(std::to_string(v));
            else sink.Number(v);
          } else if constexpr (std::is_same_v<V, RecordTime>) {
            sink.Text(v.ToRfc3339());
          } else if (v) {
            sink.Text(v->ToRfc3339());
          } else {
            sink.Null();
          }
        }
      },
      field.member);
}

/// One field's value in the record's JSON form. Its memory comes from `sp`.
template <class R>
boost::json::value FieldToJson(const R& record, const Field<R>& field, boost::json::storage_ptr sp = {}) {
  struct Sink {
    boost::json::storage_ptr sp;
    boost::json::value out;
    void Text(std::string_view text) { out = boost::json::value(boost::json::string_view(text.data(), text.size()), sp); }
    void Bool(bool b) { out = boost::json::value(b, sp); }
    void Number(std::uint64_t n) { out = boost::json::value(n, sp); }
    void Number(std::int64_t n) { out = boost::json::value(n, sp); }
    void Null() { out = boost::json::value(nullptr, sp); }
    void Custom(const CustomWriter& write) { out = write(sp); }
  } sink{sp, boost::json::value(sp)};
  VisitJsonValue(record, field, sink);
  return std::move(sink.out);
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

/// Appends `text` as a JSON string, or `value` (any JSON value), to `out`, written exactly as
/// boost::json::serialize writes it.
void AppendJsonString(std::string& out, std::string_view text);
void AppendJsonText(std::string& out, const boost::json::value& value);
/// Appends a number or a boolean to `out` as JSON text.
void AppendJsonNumber(std::string& out, std::uint64_t n);
void AppendJsonNumber(std::string& out, std::int64_t n);

/// Appends the members of the fields [first, last) of R's table that have a JSON name, as
/// `"name":value`, in table order, each after a comma when `*comma` is set (it is set after
/// the first one), so that an object can be written in pieces (a tree node's fields around
/// its children).
template <class R>
void AppendJsonMembers(std::string& out, const R& record, std::size_t first, std::size_t last, bool& comma) {
  struct Sink {
    std::string& out;
    void Text(std::string_view text) { AppendJsonString(out, text); }
    void Bool(bool b) { out += b ? "true" : "false"; }
    void Number(std::uint64_t n) { AppendJsonNumber(out, n); }
    void Number(std::int64_t n) { AppendJsonNumber(out, n); }
    void Null() { out += "null"; }
    void Custom(const CustomWriter& write) { AppendJsonText(out, write({})); }
  } sink{out};
  const auto& fields = R::Fields();
  for (std::size_t i = first; i < last && i < fields.size(); ++i) {
    const Field<R>& field = fields[i];
    if (field.json.empty()) continue;
    if (comma) out += ',';
    comma = true;
    // JSON names are the program's own identifiers: nothing in them needs escaping.
    out += '"';
    out += field.json;
    out += "\":";
    VisitJsonValue(record, field, sink);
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
