// The memory the listings share across threads: a block given back is taken
// again only for its own size and only by one taker, and nothing is kept
// once the last run that keeps them has ended.

#include "core/walk/listingmemory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

namespace mizutori::test {
namespace {

TEST(ListingMemory, WhatIsKeptAndWhatIsTakenAgain) {
  struct Case {
    const char* what;
    bool keep;
    std::size_t given;
    std::size_t taken;
    std::size_t kept;  // after the give
    bool again;        // the take has the block given
  };
  const Case cases[] = {
      {"a buffer, taken again", true, 16384, 16384, 16384, true},
      {"a full chunk, taken again", true, 14336, 14336, 14336, true},
      {"another size is not handed the block", true, 14336, 16384, 14336, false},
      {"a small block is the C library's", true, 2048, 2048, 0, false},
      {"no run keeps blocks", false, 16384, 16384, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ListingMemory::Keep> keep(c.keep ? 1 : 0);
    void* given = ListingMemory::Take(c.given);
    std::memset(given, 0x5a, c.given);
    ListingMemory::Give(given, c.given);
    EXPECT_EQ(ListingMemory::KeptBytes(), c.kept);
    void* taken = ListingMemory::Take(c.taken);
    std::memset(taken, 0xa5, c.taken);
    // The block kept is handed out again only to a take of its size.
    EXPECT_EQ(ListingMemory::KeptBytes(), c.again ? 0 : c.kept);
    if (c.again) {
      EXPECT_EQ(taken, given);
    } else if (c.kept != 0) {
      EXPECT_NE(taken, given);
    }
    ListingMemory::Give(taken, c.taken);
  }
  EXPECT_EQ(ListingMemory::KeptBytes(), 0u);
}

// The blocks go back as the last of two overlapping runs ends, not the first.
TEST(ListingMemory, TheLastRunLetsGo) {
  std::vector<ListingMemory::Keep> first(1);
  {
    ListingMemory::Keep second;
    ListingMemory::Give(ListingMemory::Take(8192), 8192);
  }
  EXPECT_EQ(ListingMemory::KeptBytes(), 8192u);
  first.clear();
  EXPECT_EQ(ListingMemory::KeptBytes(), 0u);
}

// A half-full chunk, a full one and a buffer.
constexpr std::size_t kSizes[] = {7168, 14336, 16384};

// Workers take while the walk gives back, as in a run: each block is one
// taker's at a time (its bytes stay as that taker wrote them), of its size.
TEST(ListingMemory, ManyThreadsTakeAndGive) {
  ListingMemory::Keep keep;
  std::vector<std::thread> threads;
  std::vector<int> bad(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &bad] {
      for (int round = 0; round < 2000; ++round) {
        const std::size_t bytes = kSizes[(t + round) % 3];
        auto* block = static_cast<unsigned char*>(ListingMemory::Take(bytes));
        const auto mark = static_cast<unsigned char>(t * 31 + round);
        std::memset(block, mark, bytes);
        std::this_thread::yield();
        for (std::size_t i = 0; i < bytes; i += 512)
          if (block[i] != mark || block[bytes - 1] != mark) ++bad[t];
        ListingMemory::Give(block, bytes);
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(bad, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace mizutori::test
