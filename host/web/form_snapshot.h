#pragma once
// The form and its controls as the browser draws them: the "form" and
// "update" lines of screen_protocol.h.
#include <string>
#include <vector>

#include "host/toolkit/form.h"

namespace web {

// Every control of the form, parents before children, in the form's order.
std::vector<tk::TControl*> ControlsOf(const tk::TForm& form);

// The "form" line: the whole form; `answers`, the id of the event it
// answers (none: -1).
std::string FormLine(const tk::TForm& form, long long answers = -1);
// The "update" line: the controls given (in that order) and the focus.
std::string UpdateLine(const tk::TForm& form, const std::vector<const tk::TControl*>& changed,
                       long long answers = -1);

}  // namespace web
