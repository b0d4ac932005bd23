#pragma once
// The names of the layout's fields as the fiscal user reads them. The
// field names of register_fields.h are identifiers (the JSON report, the
// code that reads a line by field); a report in Portuguese names the field
// with its label instead.
#include <string>
#include <string_view>

namespace layout {

// "first day" -> "data inicial"; a name without a label is given back as it is.
std::string FieldLabel(std::string_view name);
// Whether a name has a label of its own.
bool HasFieldLabel(std::string_view name);

}  // namespace layout
