// mizutori-scan: the search run of the search button on the command line.
//
//   mizutori-scan [--case] [--threads N] [--lead TEXT]... [--trail TEXT]...
//                 SEARCHTEXT DIRECTORY
//
// --threads N reads files on N threads ahead of the run (1: the run reads
// each file itself; the default is the processor's count).
//
// Exit status 0 when a run took place, 1 when the search text was refused,
// 2 for bad usage.

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "search/searchrun.h"
#include "tools/consolehost.h"

namespace {

constexpr int kFilterEdits = 3;  // edits in each filter row

int Usage() {
  std::fputs(
      "usage: mizutori-scan [--case] [--threads N] [--lead TEXT]... [--trail TEXT]... SEARCHTEXT "
      "DIRECTORY\n",
      stderr);
  return 2;
}

constexpr unsigned kMaxThreads = 256;

// A thread count from 1 to kMaxThreads.
bool ParseThreads(std::string_view text, unsigned& threads) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, threads);
  return error == std::errc() && at == end && threads >= 1 && threads <= kMaxThreads;
}

}  // namespace

int main(int argc, char** argv) {
  bool caseSensitive = false;
  std::vector<std::string> leading;
  std::vector<std::string> trailing;
  std::vector<std::string> positional;
  mizutori::RunSettings settings;
  bool optionsDone = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsDone || !arg.starts_with("--")) {
      positional.emplace_back(arg);
    } else if (arg == "--") {
      optionsDone = true;
    } else if (arg == "--case") {
      caseSensitive = true;
    } else if (arg == "--threads") {
      if (i + 1 >= argc || !ParseThreads(argv[++i], settings.threads)) return Usage();
    } else if (arg == "--lead" || arg == "--trail") {
      if (i + 1 >= argc) return Usage();
      std::vector<std::string>& row = arg == "--lead" ? leading : trailing;
      if (row.size() >= kFilterEdits) return Usage();
      row.emplace_back(argv[++i]);
    } else {
      return Usage();
    }
  }
  if (positional.size() != 2) return Usage();

  // Entries can be many; write them in large pieces.
  static char outBuffer[1 << 16];
  std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);

  mizutori::ConsoleHost host(positional[0], positional[1], caseSensitive, std::move(leading),
                             std::move(trailing));
  mizutori::SearchSession session;
  mizutori::RunSearch(session, host, settings);
  std::fflush(stdout);
  return host.RunStarted() ? 0 : 1;
}
