// The document's arena: blocks never overlap, whatever order they are given back and
// handed out again in, and a steady mix of writes stays within a bounded size. The
// sanitizers cannot see inside the arena's chunks, so every live block carries a
// pattern that is checked before it goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "script/detail/json_arena.h"

namespace {

using script::detail::Arena;

struct Block {
  unsigned char* data;
  std::size_t size;
  unsigned char mark;
};

void fill(const Block& block) { std::memset(block.data, block.mark, block.size); }

bool intact(const Block& block) {
  for (std::size_t i = 0; i < block.size; ++i) {
    if (block.data[i] != block.mark) return false;
  }
  return true;
}

// Sizes as a document asks for them: mostly small nodes and texts, some lists, now and
// then a block beyond the chunks.
std::size_t drawSize(std::mt19937& random) {
  switch (random() % 10) {
    case 0: return 513 + random() % 4000;
    case 1: return Arena::kLargeBlock + 1 + random() % 50000;
    default: return 1 + random() % 512;
  }
}

}  // namespace

TEST(JsonArena, BlocksNeverOverlap) {
  for (unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 random(seed);
    Arena arena;
    std::vector<Block> live;
    for (int step = 0; step < 8000; ++step) {
      if (!live.empty() && random() % 5 < 2) {
        std::size_t at = random() % live.size();
        ASSERT_TRUE(intact(live[at])) << "seed " << seed << " step " << step;
        arena.release(live[at].data, live[at].size);
        live[at] = live.back();
        live.pop_back();
      } else {
        std::size_t size = drawSize(random);
        auto* data = static_cast<unsigned char*>(arena.allocate(size));
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(data) % 8, 0u);
        Block block{data, size, static_cast<unsigned char>(step)};
        fill(block);
        live.push_back(block);
      }
    }
    for (const Block& block : live) ASSERT_TRUE(intact(block)) << "seed " << seed;
  }
}

TEST(JsonArena, SteadyWritesStayBounded) {
  std::mt19937 random(7);
  Arena arena;
  std::vector<Block> live(200, Block{nullptr, 0, 0});
  std::size_t settled = 0;
  for (int round = 0; round < 100000; ++round) {
    // One of 200 values is replaced by a new one of a size like the old ones.
    Block& slot = live[random() % live.size()];
    if (slot.data) arena.release(slot.data, slot.size);
    slot.size = 1 + random() % 300;
    slot.data = static_cast<unsigned char*>(arena.allocate(slot.size));
    if (round == 10000) settled = arena.bytesHeld();
  }
  // Once every size has been met, the writes reuse what was given back: at most one more
  // chunk in ninety thousand writes.
  EXPECT_LE(arena.bytesHeld(), settled + 64 * 1024);
}

TEST(JsonArena, LargeBlocksGoBackToTheSystem) {
  Arena arena;
  std::size_t before = arena.bytesHeld();
  void* large = arena.allocate(1 << 20);
  EXPECT_GE(arena.bytesHeld(), before + (1 << 20));
  arena.release(large, 1 << 20);
  EXPECT_EQ(arena.bytesHeld(), before);

  // Moving an arena moves its blocks; the old one holds nothing.
  void* small = arena.allocate(24);
  std::memset(small, 0x5A, 24);
  Arena moved(std::move(arena));
  EXPECT_EQ(arena.bytesHeld(), 0u);  // NOLINT(bugprone-use-after-move): what is tested
  EXPECT_EQ(static_cast<unsigned char*>(small)[23], 0x5A);
  moved.release(small, 24);
}
