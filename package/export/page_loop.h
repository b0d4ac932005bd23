#pragma once
// The pages of one exported file after its first: fetched one after the
// other until the server says there are no more, each handed on in the
// order received. The next page is asked for as soon as the one before has
// come, and travels while that one is written, so that the server's work on
// a page and the client's writing of the page before overlap. Knows the
// reply of GetRegistro, not the form that asked.
#include <functional>

#include "lib/wire/registro_call.h"

class PageLoop {
 public:
  // Sends a call already made up, and gives the reply; runs on a thread of
  // its own while the page before is written, so it must not touch the
  // screen.
  using Send = std::function<wire::VariantArray()>;
  // `first` is the first page's reply, already read as a GetRegistro reply;
  // `ask_next` makes up the call for the next page (on the caller's thread:
  // it may read the screen) and gives what sends it; `took` hands each later
  // reply back on the caller's thread before its lines are written.
  PageLoop(const wire::VariantArray& first, std::function<Send()> ask_next,
           std::function<void(const wire::VariantArray&)> took = {});
  // Hands the first page's lines and then each next page's to `write_page`.
  // A call still on its way when writing fails is waited for before the
  // failure passes on: the connection is free again when it does.
  void WriteAll(const std::function<void(const wire::Variant& lines)>& write_page);
  // Whether the server still keeps pages of the file: an export that stops
  // now should tell it to drop them.
  bool PagesLeft() const { return more_; }

 private:
  const wire::VariantArray& first_;
  std::function<Send()> ask_next_;
  std::function<void(const wire::VariantArray&)> took_;
  bool more_;
};
