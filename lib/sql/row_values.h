#pragma once
// The values of a row as the server reads them: a cell is text or NULL, in
// the form the database writes it. Read for every cell of an export: inline.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

namespace sql {

// A value written as a whole number and nothing else ("42", "-7"), as the
// databases write integers; nullopt for anything else.
inline std::optional<std::int64_t> WholeNumber(const std::optional<std::string>& v) {
  if (!v) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(v->data(), v->data() + v->size(), value);
  if (error != std::errc() || end != v->data() + v->size()) return std::nullopt;
  return value;
}

// A whole number; 0 for NULL or an empty text. Whole numbers as the
// databases write them are read at once; anything else (blanks, a sign, a
// fraction) as the standard reading takes it.
inline std::int64_t Int(const std::optional<std::string>& v) {
  if (!v || v->empty()) return 0;
  if (const auto value = WholeNumber(v)) return *value;
  return std::stoll(*v);
}

// The text; empty for NULL.
inline std::string Str(const std::optional<std::string>& v) { return v.value_or(std::string()); }

}  // namespace sql
