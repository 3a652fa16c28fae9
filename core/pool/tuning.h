#pragma once
// The tuning values of the run with workers, in one place, each with the
// reason it has the value it has. They change no result, only how far the
// workers may be ahead of the run and how they wait.

#include <chrono>
#include <cstddef>

namespace mizutori::tuning {

// The most threads a run scans with unless asked for more: past eight more
// threads gained nothing measured on trees of small files (each file's
// opening and closing waits on the one table of open files that every
// thread of the process shares), and on a busy machine they lost. Measured
// again with the workers waking one another, on 15 processors: 10 and 12
// no faster than 8 beyond the noise, quiet or with half the processors kept
// busy, and 4 up to half as slow again.
inline constexpr unsigned kDefaultThreadsMost = 8;
// The most threads a run ever scans with, whatever it is asked for, and
// never more than the processors it may use: past those each thread only
// takes memory and processor time from the others (measured: 256 asked
// for was seven times slower than one thread on a million small files).
inline constexpr unsigned kThreadsMost = 16;

// A worker's stack: what the block scan and the listing need, with room to
// spare under the sanitizers, which triple it.
inline constexpr std::size_t kWorkerStack = std::size_t{512} << 10;

// What a worker takes of the address space at most, its stack, its scan
// buffer and its share of the C library's heaps: what the read-ahead is
// sized with under an address-space limit.
inline constexpr std::size_t kWorkerMemory = std::size_t{2} << 20;

// Steps the run may be behind the walk ahead. Wide, so that the workers
// have files to scan while one of them is at a large file the run waits for.
inline constexpr std::size_t kStepsAhead = 4096;
// Files handed to the workers and not yet taken by the run.
inline constexpr std::size_t kFilesInFlight = 1024;
// Directories entered ahead of the run: the steps that keep directories
// open are those in these and in the directories the run is in.
inline constexpr std::size_t kEntersAhead = 128;
// The same where others take the processors the run's threads need. The
// system there gives the run's thread about half of a processor, in turns
// as long as its ticks (4 ms here), and 1,024 small files are about 2 ms of
// the workers' work: while the run's thread waits for its turn they run out
// of files. With four times as much ahead and 14 of 15 processors busy,
// /usr/share took x0.89 of the time, the generated tree and 100,000 small
// files x0.85. (Quiet, the fresh memory of the more jobs ahead cost
// /usr/include 4 %.)
inline constexpr std::size_t kStepsAheadBusy = 4 * kStepsAhead;
inline constexpr std::size_t kFilesInFlightBusy = 4 * kFilesInFlight;
inline constexpr std::size_t kEntersAheadBusy = 2 * kEntersAhead;
// Where others leave the run's threads fewer than half the processors they
// would take, the spares start too once the run has gone on this long, and
// read as the others do: the system shares the processors among the
// threads ready to run, and a few workers among many others got a small
// share. With 14 of 15 processors spinning, paired, 15 to 25 rounds:
// /usr/share x0.84 to x0.92, 1,000,000 small files x0.81 to x0.86, 100,000
// x0.93 to x0.99. Started at once, /usr/include took x1.23 and the
// generated tree x1.14 (the threads' start costs a short run more than
// they give it); started after 100 ms, /usr/share x0.99. With 7 processors
// spinning (not crowded) the same start cost /usr/share x1.05.
inline constexpr std::chrono::milliseconds kSparesCrowdedAfter{50};
// Threads that, once a read has waited for the disk, go through the files
// handed over as they come and ask the system to read the start of each
// whose start is not in memory yet (open, one read that does not wait,
// `readahead`), so that the disk has many reads to serve at once while
// each worker waits on one. Cold, 3 rounds each: /usr/include 0.16 s
// before, 0.13 s with 2, 0.13 s with 3, 0.12 s with 4; the generated tree
// 0.25 s before, 0.22, 0.19 and 0.18 s; /usr/share 1.03 s before, 0.91,
// 0.85 to 0.89 and 0.84 s (rg 0.19, 0.33 and 1.16 to 1.22 s). The processor
// time fell with 2 and 3 (the workers wait less: /usr/include 0.34 s
// against 0.39 s) and rose past rg's with 4 on the generated tree (0.85 s
// against 0.80 s).
inline constexpr unsigned kHinters = 3;
// Files in a row whose start a hinter found in memory, after which the
// hinters stop: the disk is warm, and each look would cost an open.
inline constexpr unsigned kHintsWarmInARow = 64;
// Files handed over after the hinters stopped before a read that waits
// starts them again: a warm run may meet a few such reads.
inline constexpr std::size_t kHintsPause = 1024;
// What a hinter asks the system to read of a file at most: the workers'
// reads go on from there as the system reads ahead of them. 64 KB and 1 MB
// took /usr/share cold as long.
inline constexpr std::size_t kHintBytes = std::size_t{256} << 10;
// A hinter's stack: it makes a few calls to the system and no more.
inline constexpr std::size_t kHinterStack = std::size_t{128} << 10;
// Steps walked at a time: walking on in batches wakes the workers once for
// many files.
inline constexpr std::size_t kWalkBatch = 64;
// Subdirectories listed ahead (by the walk, or by the workers below what
// they list) and not yet entered: each holds a descriptor and a chunk of
// entries. Where most directories hold a few files, as on /usr/share, the
// run otherwise comes to directories no worker has listed yet and lists
// them itself (at 128, up to one in five quiet, three in five busy).
inline constexpr std::size_t kDirsAhead = 512;
// Of memory, what the directories listed ahead hold at most in all (their
// chunks, and the buffer of one not listed to its end; one not read yet
// counts as a whole chunk), so that wide directories ahead take no more than
// about 128 whole chunks: on 300 directories of 300 files the run's peak is
// 10.4 MB (with 8 MB here, 15.5).
inline constexpr std::size_t kListingBytesAhead = std::size_t{4} << 20;
// What a listing asks the system for at a time: a chunk's entries, about,
// with names of common length.
inline constexpr std::size_t kListingBuffer = std::size_t{16} << 10;
// Entries a listing reads at a time: what a directory listed ahead holds.
inline constexpr std::size_t kListingChunk = 256;
// Descriptors the walk ahead leaves to the run's own thread and the window
// system: the directories of the levels the walk ahead holds (sixteen at
// most) and of those the run walks below them itself (eight at most), the
// file it reads itself, the window system's connections.
inline constexpr std::size_t kDescriptorsKept = 32;
// The process's table of descriptors is made this large before a search:
// more than the read-ahead holds at most (see kDescriptorsHeldMost), so that
// the system never grows it during a run.
inline constexpr std::size_t kDescriptorTable = 1024;
// Descriptors the run keeps for its own opens while the read-ahead may hold
// every other: one for the file it reads, one for a file it scans again.
inline constexpr std::size_t kRunReserve = 2;
// Directories the run is done with, closed together on a worker: closing
// one costs the run's thread more than all else it does for it.
inline constexpr std::size_t kClosedTogether = 16;
// Batches of them handed over and not yet closed; past that the run closes
// them itself rather than let them pile up.
inline constexpr int kClosingBatches = 4;

// What a run holds open at most: the workers' and the hinters' files, the
// directories listed and entered ahead and those waiting to be closed, the
// run's own and those left to the window system.
inline constexpr std::size_t kDescriptorsHeldMost =
    kThreadsMost + kHinters + kDirsAhead + kEntersAheadBusy + kClosingBatches * kClosedTogether +
    kRunReserve + kDescriptorsKept;
static_assert(kDescriptorsHeldMost < kDescriptorTable);

// Places in the ring of files handed to the workers: more than the files in
// flight, so that a file the run has read itself (and no worker has claimed
// yet) never keeps the next from being handed over.
inline constexpr std::size_t kRingSlots = 4 * kFilesInFlight;
inline constexpr std::size_t kRingSlotsBusy = 4 * kFilesInFlightBusy;

// Files waiting to be claimed for each worker kept awake: about what a
// worker reads of small files in the time one wake-up costs.
inline constexpr std::size_t kFilesPerAwakeWorker = 16;
// The run's thread wakes a worker itself while others are awake only when
// this many times as many files wait: those awake wake more as they claim,
// and one of them long in a large file is no reason for the run to pay.
inline constexpr std::size_t kRunWakesPast = 4;

// Recorded and not yet replayed, over all files: the workers wait when it is
// full, except for the file the run is replaying.
inline constexpr std::size_t kPendingBudget = std::size_t{8} << 20;
// The most the file the run is taking may be ahead of it.
inline constexpr std::size_t kHeadBudget = std::size_t{1} << 20;
// A record this small is left out of the budget: most files make one, and
// leaving them out spares every worker and the run a write to the count all
// of them read. A run's files in flight hold a few megabytes of them at most.
inline constexpr std::size_t kUncounted = 4096;
// What a worker keeps of a file's record before it hands it over unasked.
inline constexpr std::size_t kPublishBytes = std::size_t{64} * 1024;
// Reports a record holds in place: most files make no more, so recording a
// file and handing its record over takes no memory from the heap.
inline constexpr std::size_t kReportsInPlace = 8;

// How long the run waits for the first of a file's record before it reads
// the file itself, unless a read waits for the disk: a worker that shows
// nothing for this long has lost its processor (measured: waiting for the
// system to let it run again, 1 to 4 ms at a time, where a file of the
// header tree takes 20 µs to read).
inline constexpr std::chrono::microseconds kTakeOver{250};
// The largest file the run reads again itself so: a worker long in a larger
// one is as likely reading as stopped, and the run's reading it all again
// would keep every other file waiting meanwhile.
inline constexpr long long kTakeOverMost = 64LL * 1024;
// The longest the run's thread sleeps waiting for a worker before it lets
// the window's events run: a tenth of the time a user notices.
inline constexpr std::chrono::milliseconds kWaitSlice{10};
// How soon the run, waiting for a worker, looks again whether the walk
// ahead may go on, when it has stopped at a directory a worker is listing:
// a few listings' time.
inline constexpr std::chrono::microseconds kLookAgain{200};
// The turns the run's thread and its workers ask for while the workers read
// ahead: the shortest the system gives. A thread that asks for shorter
// turns than the one running takes the processor from it when it wakes,
// where the workers and the run wait on one another all the time. Measured
// with 14 of 15 processors kept busy by others, 25 rounds: /usr/include
// x0.76 (runs of 35 or of 60 ms became runs of 35 to 50), /usr/share x0.95;
// the run's thread alone asking for them, x0.72 and x0.93.
inline constexpr std::chrono::nanoseconds kRunTurn{100'000};
// How long a wait looks before it sleeps: a worker about to deliver costs
// less to look for than to be woken by, and past this it is not about to.
inline constexpr std::chrono::microseconds kSpin{100};
// Looks a lock waiter makes before it sleeps: a few hundred nanoseconds,
// as long as a holder that has its processor keeps the lock.
inline constexpr int kLockLooks = 128;

}  // namespace mizutori::tuning
