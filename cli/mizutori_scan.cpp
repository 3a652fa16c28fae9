// mizutori-scan: the search run of the search button on the command line.
//
//   mizutori-scan [--case] [-0|--null] [--decode|--raw] [--threads N] [--lead TEXT]...
//                 [--trail TEXT]... SEARCHTEXT DIRECTORY
//   mizutori-scan --help | --version
//
// Exit status 0 when a run took place (and after --help or --version), 1
// when the search text was refused, 2 for bad usage (a DIRECTORY that is
// missing, no directory or cannot be listed among it).

#include <dirent.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "cli/consolehost.h"
#include "cli/terminaltext.h"
#include "core/search/searchrun.h"

namespace {

constexpr int kFilterEdits = 3;  // edits in each filter row

constexpr char kUsage[] =
    "usage: mizutori-scan [--case] [-0|--null] [--decode|--raw] [--threads N] [--lead TEXT]... "
    "[--trail TEXT]... SEARCHTEXT DIRECTORY\n";

constexpr char kOptions[] =
    "Searches every file below DIRECTORY for SEARCHTEXT (given in UTF-8), in both its\n"
    "code page 932 and its UTF-8 form, and writes one entry per hit, as the results\n"
    "window lists it. On a terminal an entry is shown as the results window shows\n"
    "it (UTF-8 text as it is, other text and file names decoded from code page\n"
    "932) in the terminal's encoding; piped or redirected, it is its exact bytes.\n"
    "\n"
    "  --case        tell upper and lower case apart\n"
    "  -0, --null    end each entry with NUL instead of a newline\n"
    "  --decode      show entries decoded, also when not writing to a terminal\n"
    "  --raw         write entries as their exact bytes, also to a terminal\n"
    "  --threads N   read files on N threads ahead of the search, 1 to 256 (1: one\n"
    "                thread); more than help are not started: at most the\n"
    "                processors this process may use less one (but 2), and 16;\n"
    "                the default is the processors, from 2 to 8; while some wait\n"
    "                for the disk, as many again (within 16) read in their place\n"
    "  --lead TEXT   read only files whose names begin with TEXT (up to 3)\n"
    "  --trail TEXT  read only files whose names end with TEXT (up to 3)\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "  --            end of options\n"
    "\n"
    "Exit status: 0 the search ran, 1 the search text was refused, 2 bad usage\n"
    "(also a DIRECTORY that is missing, no directory or cannot be listed).\n";

constexpr unsigned kMaxThreads = 256;

// A thread count from 1 to kMaxThreads.
bool ParseThreads(std::string_view text, unsigned& threads) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, threads);
  return error == std::errc() && at == end && threads >= 1 && threads <= kMaxThreads;
}

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// A DIRECTORY that cannot be searched is bad usage: run anyway, it would
// read as a search that found nothing.
int CheckDirectory(const std::string& directory) {
  struct stat status {};
  const char* problem = nullptr;
  if (::stat(directory.c_str(), &status) != 0)
    problem = "no such directory";
  else if (!S_ISDIR(status.st_mode))
    problem = "not a directory";
  else if (DIR* listing = ::opendir(directory.c_str()))
    ::closedir(listing);
  else
    problem = "cannot be listed";
  if (!problem) return 0;
  std::fprintf(stderr, "mizutori-scan: %s: %s\n", directory.c_str(), problem);
  return 2;
}

// Memory a worker takes (its directory listings, the records of files with
// hits) is often given back by the run's thread. Left to itself the C
// library then shrinks and regrows each worker's heap many times a run, and
// every shrink stops all the threads to flush their address translations.
// Heaps that grow by a few megabytes at a time and keep them spare the run
// that.
void KeepWorkerHeapsGrown() {
#if defined(M_TOP_PAD)
  ::mallopt(M_TOP_PAD, 4 << 20);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  KeepWorkerHeapsGrown();
  bool caseSensitive = false;
  bool nulEnded = false;
  bool help = false;
  bool version = false;
  bool decode = false;
  bool raw = false;
  std::vector<std::string> leading;
  std::vector<std::string> trailing;
  std::vector<std::string> positional;
  mizutori::RunSettings settings;

  // Options that take no value, each setting its switch.
  struct Switch {
    std::string_view name;
    bool* value;
  };
  const Switch switches[] = {
      {"--case", &caseSensitive}, {"-0", &nulEnded},     {"--null", &nulEnded}, {"--help", &help},
      {"--version", &version},    {"--decode", &decode}, {"--raw", &raw},
  };
  // Options that take a text, each appending to its filter row.
  struct Filter {
    std::string_view name;
    std::vector<std::string>* row;
  };
  const Filter filters[] = {{"--lead", &leading}, {"--trail", &trailing}};
  // Options that take a number.
  struct Count {
    std::string_view name;
    unsigned* value;
    bool (*parse)(std::string_view, unsigned&);
  };
  const Count counts[] = {{"--threads", &settings.threads, ParseThreads}};

  bool optionsDone = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A search text may begin with one dash; only these exact words are options.
    const auto isSwitch = [&](const Switch& s) { return s.name == arg; };
    const auto isFilter = [&](const Filter& f) { return f.name == arg; };
    const Switch* s = std::find_if(std::begin(switches), std::end(switches), isSwitch);
    const Filter* f = std::find_if(std::begin(filters), std::end(filters), isFilter);
    const auto isCount = [&](const Count& c) { return c.name == arg; };
    const Count* c = std::find_if(std::begin(counts), std::end(counts), isCount);
    if (optionsDone || (!arg.starts_with("--") && s == std::end(switches))) {
      positional.emplace_back(arg);
    } else if (arg == "--") {
      optionsDone = true;
    } else if (s != std::end(switches)) {
      *s->value = true;
    } else if (f != std::end(filters)) {
      if (i + 1 >= argc || f->row->size() >= kFilterEdits) return Usage();
      f->row->emplace_back(argv[++i]);
    } else if (c != std::end(counts)) {
      if (i + 1 >= argc || !c->parse(argv[++i], *c->value)) return Usage();
    } else {
      return Usage();
    }
  }
  if (help) {
    std::fputs(kUsage, stdout);
    std::fputs(kOptions, stdout);
    return 0;
  }
  if (version) {
    std::fputs("mizutori-scan " MIZUTORI_VERSION "\n", stdout);
    return 0;
  }
  if (positional.size() != 2 || (decode && raw)) return Usage();
  if (const int status = CheckDirectory(positional[1])) return status;

  // Entries can be many; write them in large pieces.
  static char outBuffer[1 << 16];
  std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);

  mizutori::ConsoleHost host(positional[0], positional[1], caseSensitive, std::move(leading),
                             std::move(trailing));
  if (nulEnded) host.SetEntryEnd('\0');
  std::setlocale(LC_CTYPE, "");
  mizutori::TerminalText terminalText(nl_langinfo(CODESET));
  if (decode || (!raw && mizutori::IsTerminal(STDOUT_FILENO)))
    host.SetEntryText(
        [&terminalText](const mizutori::HitRecord& hit) { return terminalText(hit); });
  mizutori::SearchSession session;
  mizutori::RunSearch(session, host, settings);
  std::fflush(stdout);
  return host.RunStarted() ? 0 : 1;
}
