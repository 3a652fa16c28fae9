// mizutori-scan: the search run of the search button on the command line.
//
//   mizutori-scan [--case] [-0|--null] [--decode|--raw] [--threads N] [--lead TEXT]...
//                 [--trail TEXT]... SEARCHTEXT DIRECTORY
//   mizutori-scan --help | --version
//
// SEARCHTEXT is read in the locale's encoding (LC_CTYPE: UTF-8, EUC-JP,
// Shift-JIS; UTF-8 in the C locale); the filters and DIRECTORY are
// file-name bytes, taken as they are.
//
// Exit status, as grep's, so that a script can trust it (2 over 3 over the
// others):
//   0  hits found, and the whole tree read (also after --help or --version);
//   1  no hit, and the whole tree read;
//   2  trouble: bad usage, a refused search text, a DIRECTORY that is missing,
//      no directory or cannot be listed, a file that could not be opened or
//      read (its hits still written), resources run out, or a write to
//      standard output that failed ("mizutori-scan: write error: REASON");
//   3  the run stopped at a limit (4000 hits, a file's 65535th line, 49
//      levels), with or without hits: the rest was never read.

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/argumenttext.h"
#include "cli/consolehost.h"
#include "cli/terminaltext.h"
#include "core/run/messages.h"
#include "core/search/searchrun.h"
#include "core/text/displaytext.h"
#include "core/text/searchtextforms.h"

namespace {

constexpr int kFilterEdits = 3;  // edits in each filter row

constexpr char kUsage[] =
    "usage: mizutori-scan [--case] [-0|--null] [--decode|--raw] [--threads N] [--lead TEXT]... "
    "[--trail TEXT]... SEARCHTEXT DIRECTORY\n";

constexpr char kOptions[] =
    "Searches every file below DIRECTORY for SEARCHTEXT (given in the locale's\n"
    "encoding: UTF-8, EUC-JP or Shift-JIS; UTF-8 in the C locale), in its code page\n"
    "932 (Shift-JIS), its UTF-8 and its EUC-JP form at once (each where that\n"
    "encoding can hold the text; an ASCII text is its bytes), and writes one entry\n"
    "per line holding any form, as the results window lists it. On a terminal an\n"
    "entry is shown as the results window shows it, in the terminal's encoding: a\n"
    "line as UTF-8 when it is valid UTF-8 and holds a non-ASCII byte, else as EUC-JP\n"
    "when it holds the EUC-JP form and not the Shift-JIS form and is valid EUC-JP,\n"
    "else as Shift-JIS; a file name as UTF-8, else Shift-JIS, else EUC-JP, folder by\n"
    "folder (EUC-JP first where both read it and it holds a kana). Piped or\n"
    "redirected, an entry is its exact bytes.\n"
    "\n"
    "  --case        tell upper and lower case apart\n"
    "  -0, --null    end each entry with NUL instead of a newline\n"
    "  --decode      show entries decoded, also when not writing to a terminal\n"
    "  --raw         write entries as their exact bytes, also to a terminal\n"
    "  --threads N   read files on N threads ahead of the search, 1 to 256 (1: one\n"
    "                thread); more than help are not started: at most the\n"
    "                processors this process may use less one (but 2), and 16;\n"
    "                the default is the processors less one, from 2 to 8; while\n"
    "                some wait for the disk, as many again (within 16) read in\n"
    "                their place\n"
    "  --lead TEXT   read only files whose names begin with TEXT (up to 3)\n"
    "  --trail TEXT  read only files whose names end with TEXT (up to 3)\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "  --            end of options\n"
    "\n"
    "Exit status: 0 hits found and the whole tree read; 1 no hit, the whole tree\n"
    "read; 2 trouble: bad usage, a refused search text, a DIRECTORY that is missing,\n"
    "no directory or cannot be listed, a file that could not be opened or read, too\n"
    "few resources, or a write error on standard output; 3 the search stopped at a\n"
    "limit (4000 hits, a file's 65535th line, 49 levels deep), hits or none. 2 wins\n"
    "over 3, 3 over 0 and 1.\n";

constexpr unsigned kMaxThreads = 256;

// A thread count from 1 to kMaxThreads.
bool ParseThreads(std::string_view text, unsigned& threads) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, threads);
  return error == std::errc() && at == end && threads >= 1 && threads <= kMaxThreads;
}

int Usage() {
  std::fputs(kUsage, stderr);
  return mizutori::kExitTrouble;
}

void ReportShortage() {
  std::fflush(stdout);
  mizutori::WriteMessage(stderr, mizutori::msg::kAddFailed);
}

// A DIRECTORY that cannot be searched is bad usage: run anyway, it would
// read as a search that found nothing.
int CheckDirectory(const std::string& directory) {
  struct stat status {};
  const char* problem = nullptr;
  int error = 0;
  if (::stat(directory.c_str(), &status) != 0) {
    problem = "no such directory";
    error = errno;
  } else if (!S_ISDIR(status.st_mode)) {
    problem = "not a directory";
  } else if (DIR* listing = ::opendir(directory.c_str())) {
    ::closedir(listing);
  } else {
    problem = "cannot be listed";
    error = errno;
  }
  if (!problem) return 0;
  // Out of memory or descriptors, the directory may be fine: say what the
  // run says of the same.
  if (error == ENOMEM || error == EMFILE || error == ENFILE)
    ReportShortage();
  else
    std::fprintf(stderr, "mizutori-scan: %s: %s\n", directory.c_str(), problem);
  return mizutori::kExitTrouble;
}

// A standard descriptor the tool was started without would be taken by the
// first directory or file the run opens, and entries or messages written
// there. Each gets /dev/null instead, read-only, so that writing to it fails
// with EBADF as on the closed descriptor it stands for.
void HoldStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) ::close(held);
  }
}

// Flushes and closes standard output, where a write may fail last (a full
// disk shows only here when every entry fitted the buffer). A failed write,
// here or before (`writeError`, an errno), is said once, as grep says it, and
// turns `status` into kExitTrouble: a script must never read lost entries as
// success.
int FinishOutput(int status, int writeError) {
  errno = 0;
  if (std::fflush(stdout) != 0 && writeError == 0) writeError = errno;
  // Set by a write whose errno is gone.
  if (std::ferror(stdout) && writeError == 0) writeError = EIO;
  if (std::fclose(stdout) != 0 && writeError == 0) writeError = errno;
  if (writeError == 0) return status;
  std::fprintf(stderr, "mizutori-scan: write error: %s\n", std::strerror(writeError));
  return mizutori::kExitTrouble;
}

// Writes `text` to standard output; keeps the errno of the first failure.
void Put(const char* text, int& writeError) {
  if (std::fputs(text, stdout) == EOF && writeError == 0) writeError = errno;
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

// Memory held back for saying that memory ran out. Under a limit low enough
// the C++ runtime could not set aside its own memory for a thrown bad_alloc
// as the program loaded, and the throw itself would abort; the first failed
// allocation frees this so that the throw can be made.
std::atomic<void*> reserve{nullptr};
constexpr std::size_t kReserveBytes = 64 << 10;

[[noreturn]] void OnAllocationFailed() {
  std::free(reserve.exchange(nullptr));
  throw std::bad_alloc();
}

// The whole tool but its last resort; returns the exit status.
int Scan(int argc, char** argv) {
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
  if (help || version) {
    int writeError = 0;
    if (help) {
      Put(kUsage, writeError);
      Put(kOptions, writeError);
    } else {
      Put("mizutori-scan " MIZUTORI_VERSION "\n", writeError);
    }
    return FinishOutput(mizutori::kExitHits, writeError);
  }
  if (positional.size() != 2 || (decode && raw)) return Usage();
  if (const int status = CheckDirectory(positional[1])) return status;
  // The search text is typed in the terminal's encoding, which the locale
  // names. The filters and DIRECTORY are file-name bytes and stay as given:
  // names made under that locale hold its bytes.
  std::setlocale(LC_CTYPE, "");
  const mizutori::ArgumentEncoding encoding = mizutori::ArgumentEncodingOf(nl_langinfo(CODESET));
  bool convertible = true;
  std::optional<std::string> searchText =
      mizutori::ArgumentToUtf8(positional[0], encoding, convertible);
  if (!searchText) {
    if (convertible)
      std::fprintf(stderr,
                   "mizutori-scan: the search text is not valid %s text (read in the locale's "
                   "encoding)\n",
                   encoding.Name.c_str());
    else
      std::fprintf(stderr, "mizutori-scan: this system cannot convert %s, the locale's encoding\n",
                   encoding.Name.c_str());
    return mizutori::kExitTrouble;
  }

  // Entries can be many; write them in large pieces.
  static char outBuffer[1 << 16];
  std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);

  // The entries are decoded by the forms the run looks for.
  mizutori::SearchedForms shownForms;
  if (const std::optional<mizutori::SearchTextForms> forms =
          mizutori::SearchTextFormsOf(*searchText))
    shownForms = {forms->Cp932, forms->EucJp, caseSensitive};
  mizutori::ConsoleHost host(std::move(*searchText), positional[1], caseSensitive,
                             std::move(leading), std::move(trailing));
  if (nulEnded) host.SetEntryEnd('\0');
  mizutori::TerminalText terminalText(nl_langinfo(CODESET), std::move(shownForms));
  if (decode || (!raw && mizutori::IsTerminal(STDOUT_FILENO)))
    host.SetEntryText(
        [&terminalText](const mizutori::HitRecord& hit) { return terminalText(hit); });
  mizutori::SearchSession session;
  mizutori::RunSearch(session, host, settings);
  return FinishOutput(host.Status(), host.WriteError());
}

}  // namespace

int main(int argc, char** argv) {
  HoldStandardDescriptors();
  // Before the heaps are padded, so that it comes from the heap the throw
  // takes its memory from.
  reserve = std::malloc(kReserveBytes);
  if (!reserve) {
    ReportShortage();
    return mizutori::kExitTrouble;
  }
  std::set_new_handler(OnAllocationFailed);
  KeepWorkerHeapsGrown();
  // Memory can run out before the run, which catches its own shortage, or
  // outside it (the arguments, the host, what the run asks of the host
  // before it walks): the same message and status, never an abort.
  try {
    return Scan(argc, argv);
  } catch (const std::bad_alloc&) {
    ReportShortage();
    return mizutori::kExitTrouble;
  }
}
