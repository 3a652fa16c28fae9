#pragma once
// Entries as a terminal shows them: the text the results window shows
// (UTF-8 lines as they are, others decoded from EUC-JP or code page 932 by
// the search text's forms, file names alike), in the terminal's encoding. Written anywhere else,
// entries stay their exact bytes, for the programs that read them.

#include <iconv.h>

#include <string>
#include <string_view>

#include "core/run/session.h"
#include "core/text/displaytext.h"

namespace mizutori {

// True when `fd` is a terminal.
bool IsTerminal(int fd);

class TerminalText {
 public:
  // `codeset` is the terminal's encoding as the C library names it
  // (nl_langinfo(CODESET)): "UTF-8", "EUC-JP", "ANSI_X3.4-1968"...;
  // `forms` those of the run's search text, which tell an EUC-JP line.
  explicit TerminalText(std::string_view codeset, SearchedForms forms = {});
  ~TerminalText();
  TerminalText(const TerminalText&) = delete;
  TerminalText& operator=(const TerminalText&) = delete;

  // The entry's text in the terminal's encoding; a character the encoding
  // cannot hold becomes "?". C1 controls, which a terminal may take for
  // commands, become replacement marks first.
  std::string operator()(const HitRecord& hit);

 private:
  std::string FromUtf8(std::string_view utf8);

  SearchedForms forms_;
  bool utf8_ = true;
  // Open only for a terminal that is not UTF-8, and only where the C library
  // converts to its encoding.
  iconv_t converter_ = nullptr;
  bool canConvert_ = false;
};

}  // namespace mizutori
