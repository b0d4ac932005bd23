#pragma once
// The corrections of documents' parties kept on an office's server: listed,
// and removed (recorded in the audit), after which the export judges the
// document as it was received again.
#include <string>

namespace server {

struct CorrectionOptions {
  std::string database, company, registration, since;
  // Removal: the document (its access key, or model|series|number|date) and the field.
  std::string remove, field;
};

// One line per correction: when, who, company, registration, document,
// field, the value received and the value written, and why. Exit status 0,
// or 2 when the database cannot be read.
int PrintCorrections(const CorrectionOptions& o);
// Removes the correction of `o.remove`'s `o.field` for the company and
// registration. Exit status 0 removed, 1 none such, 2 failed.
int RemoveCorrection(const CorrectionOptions& o);

}  // namespace server
