#include "frame.hpp"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace crv {
namespace {

Frame copy(FrameArena& arena, const std::string& text) {
  return arena.write(text.size(), [&](char* at) {
    std::memcpy(at, text.data(), text.size());
    return text.size();
  });
}

TEST(FrameArenaTest, FramesOutliveTheArenaAcrossBlocks) {
  std::vector<Frame> frames;
  std::vector<std::string> texts;
  {
    FrameArena arena;
    // Enough to fill several blocks, one text larger than a block among them.
    for (int i = 0; i < 40; ++i) {
      const std::size_t size = i == 20 ? 40u << 20 : (1u << 20) + static_cast<std::size_t>(i);
      texts.emplace_back(size, static_cast<char>('a' + i % 26));
      frames.push_back(copy(arena, texts.back()));
    }
    frames.push_back(copy(arena, ""));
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
  constexpr std::size_t kSize = 1u << 20;  // seven of them fill most of a block
  std::vector<Frame> kept;
  for (int round = 0; round < 4; ++round) {
    FrameArena arena;
    const std::string text(kSize, static_cast<char>('a' + round));
    std::vector<Frame> frames;
    for (int i = 0; i < 7; ++i) frames.push_back(copy(arena, text));
    // The frames of the first round still hold their block: no later round may write into it.
    for (const auto& frame : kept) EXPECT_TRUE(frame.text() == std::string(kSize, 'a')) << round;
    for (const auto& frame : frames) EXPECT_TRUE(frame.text() == text) << round;
    if (round == 0) kept = frames;
  }
}

}  // namespace
}  // namespace crv
