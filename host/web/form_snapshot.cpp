/*
 * Turns a form into the JSON lines the browser draws from. Walk collects the form's controls
 * depth-first, each parent followed by all its descendants before its next sibling. ControlJson
 * writes each control's common fields and then the fields for its kind. FormLine and UpdateLine
 * wrap those objects, with the focused control's name, into a "form" or "update" object, and Dump
 * adds the answered event's id and writes the object as one line.
 */
#include "host/web/form_snapshot.h"

#include <nlohmann/json.hpp>

#include "host/toolkit/buttons.h"
#include "host/toolkit/edits.h"

namespace web {
namespace {

using nlohmann::json;

// Colors outside these five cases fall through to "face", so the result is one of five names.
const char* ColorName(tk::TColor color) {
  switch (color) {
    case tk::TColor::clWindow: return "window";
    case tk::TColor::clBtnFace: return "face";
    case tk::TColor::clInfoBk: return "info";
    case tk::TColor::clBlue: return "blue";
    case tk::TColor::clWindowText: return "text";
  }
  return "face";
}

void AddEdit(json& out, const tk::TCustomEdit& edit) {
  out["text"] = edit.Text();
  out["shown"] = edit.DisplayText();
  out["selStart"] = edit.SelStart();
  out["selLength"] = edit.SelLength();
  out["maxLength"] = edit.MaxLength();
  out["readOnly"] = edit.ReadOnly();
  // A mask edit with an empty mask gets no "mask" key, so the key appears only when a mask is set.
  if (const auto* masked = dynamic_cast<const tk::TMaskEdit*>(&edit); masked && !masked->Mask().Empty())
    out["mask"] = masked->Mask().Source();
  if (const auto* combo = dynamic_cast<const tk::TComboBox*>(&edit)) out["items"] = combo->Items();
}

json ControlJson(const tk::TControl& c) {
  const tk::TRect& r = c.Bounds();
  // "parent" is an empty string for a control with no parent, and the four bounds are copied from
  // Bounds() as they are.
  json out = {{"name", c.Name()},
              {"kind", c.ClassName()},
              {"parent", c.Parent() ? c.Parent()->Name() : std::string()},
              {"caption", c.Caption()},
              {"left", r.left},
              {"top", r.top},
              {"width", r.width},
              {"height", r.height},
              {"enabled", c.Enabled()},
              {"visible", c.Visible()},
              {"focusable", c.AcceptsFocus()},
              {"tab", c.TabOrder()},
              {"color", ColorName(c.Color())},
              {"bold", c.Bold()},
              {"hint", c.Hint()}};
  if (const auto* edit = dynamic_cast<const tk::TCustomEdit*>(&c)) AddEdit(out, *edit);
  if (const auto* check = dynamic_cast<const tk::TCheckBox*>(&c)) out["checked"] = check->Checked();
  if (const auto* radio = dynamic_cast<const tk::TRadioButton*>(&c)) out["checked"] = radio->Checked();
  // A check list sends "checked" as a list of bools, one per index from 0 to Count()-1, beside its
  // "items". Check boxes and radio buttons send a single bool under the same key.
  if (const auto* list = dynamic_cast<const tk::TCheckListBox*>(&c)) {
    out["items"] = list->Items();
    json checked = json::array();
    for (std::size_t i = 0; i < list->Count(); ++i) checked.push_back(list->Checked(i));
    out["checked"] = checked;
  }
  return out;
}

// This is a pre-order walk. For a form holding Panel1 (with Edit1 inside) and then Button1, out
// becomes Panel1, Edit1, Button1.
void Walk(const tk::TWinControl& parent, std::vector<tk::TControl*>& out) {
  for (tk::TControl* child : parent.Controls()) {
    out.push_back(child);
    if (const auto* inner = dynamic_cast<const tk::TWinControl*>(child)) Walk(*inner, out);
  }
}

std::string Focus(const tk::TForm& form) {
  return form.ActiveControl() ? form.ActiveControl()->Name() : std::string();
}

std::string Dump(json line, long long answers) {
  if (answers >= 0) line["answers"] = answers;
  // Indent -1 writes the object on one line with no newlines, as the protocol needs. Invalid UTF-8
  // in a caption or text is replaced rather than throwing.
  return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::vector<tk::TControl*> ControlsOf(const tk::TForm& form) {
  std::vector<tk::TControl*> out;
  Walk(form, out);
  return out;
}

std::string FormLine(const tk::TForm& form, long long answers) {
  json controls = json::array();
  for (const tk::TControl* c : ControlsOf(form)) controls.push_back(ControlJson(*c));
  json line = {{"type", "form"},
               {"form",
                {{"name", form.Name()},
                 {"caption", form.Caption()},
                 {"width", form.ClientWidth()},
                 {"height", form.ClientHeight()},
                 {"controls", controls}}},
               {"focus", Focus(form)}};
  return Dump(line, answers);
}

std::string UpdateLine(const tk::TForm& form, const std::vector<const tk::TControl*>& changed,
                       long long answers) {
  json controls = json::array();
  for (const tk::TControl* c : changed) controls.push_back(ControlJson(*c));
  const json line = {
      {"type", "update"}, {"form", form.Name()}, {"controls", controls}, {"focus", Focus(form)}};
  return Dump(line, answers);
}

}  // namespace web
