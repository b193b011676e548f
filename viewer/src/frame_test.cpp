#include "frame.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace crv {
namespace {

TEST(FrameArenaTest, FramesOutliveTheArenaAcrossBlocks) {
  std::vector<Frame> frames;
  std::vector<std::string> texts;
  {
    FrameArena arena;
    // Enough to fill several blocks, one text larger than a block among them.
    for (int i = 0; i < 40; ++i) {
      const std::size_t size = i == 20 ? 40u << 20 : (1u << 20) + static_cast<std::size_t>(i);
      texts.emplace_back(size, static_cast<char>('a' + i % 26));
      frames.push_back(arena.copy(texts.back()));
    }
    frames.push_back(arena.copy(""));
    texts.emplace_back();
  }
  for (std::size_t i = 0; i < frames.size(); ++i) {
    ASSERT_TRUE(frames[i]);
    EXPECT_EQ(frames[i].text(), texts[i]) << i;
  }
  EXPECT_FALSE(Frame());
  EXPECT_EQ(Frame(std::string("own")).text(), "own");
}

TEST(FrameArenaTest, BlocksLetGoAreReusedOnlyOnceNoFrameHoldsThem) {
  const std::string big(20u << 20, 'x');  // fills most of a block
  Frame kept;
  for (int round = 0; round < 4; ++round) {
    FrameArena arena;
    const std::string text(big.size(), static_cast<char>('a' + round));
    const Frame frame = arena.copy(text);
    // A frame of an earlier round still holds its block: the new one must not be written into it.
    if (kept) {
      EXPECT_TRUE(kept.text() == std::string(big.size(), 'a')) << round;
    }
    EXPECT_TRUE(frame.text() == text) << round;
    if (round == 0) kept = frame;
  }
}

}  // namespace
}  // namespace crv
