/*
 * Exercises the mailbox and its handle without a real actor: the wake callback either counts its
 * calls or does nothing, and the test itself calls take(). The cases cover order under concurrent
 * posting, the wake per idle spell, closing, the byte limit of a batch and the equality of
 * handles.
 */
#include "client_mailbox.hpp"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace crv {
namespace {

TEST(ClientMailboxTest, KeepsEachPostersOrderAndWakesOncePerIdleSpell) {
  std::atomic<int> wakes{0};
  auto mailbox = std::make_shared<ClientMailbox>([&] { ++wakes; });
  constexpr int kPosters = 4;
  constexpr int kEach = 5000;
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      // Each text carries its poster and a running number, such as "2:17", so order can be checked
      // per poster although the four threads interleave freely.
      for (int i = 0; i < kEach; ++i) mailbox->post(std::to_string(p) + ":" + std::to_string(i));
    });
  }
  for (auto& poster : posters) poster.join();
  EXPECT_EQ(wakes.load(), 1);  // nobody took anything, so the first post's wake stands

  std::vector<int> next(kPosters, 0);
  int taken = 0;
  // take() appends to the batch, so it is cleared between rounds. The last call finds the queue
  // empty and returns false, which also marks the mailbox idle.
  for (std::vector<Frame> batch; mailbox->take(batch, 100); batch.clear()) {
    ASSERT_FALSE(batch.empty());
    for (const auto& frame : batch) {
      const std::string text(frame.text());
      const auto colon = text.find(':');
      const int poster = std::stoi(text.substr(0, colon));
      EXPECT_EQ(std::stoi(text.substr(colon + 1)), next[poster]++);
      ++taken;
    }
  }
  EXPECT_EQ(taken, kPosters * kEach);
  // The mailbox went idle above, so this post wakes a second time.
  mailbox->post("again");
  EXPECT_EQ(wakes.load(), 2);
}

TEST(ClientMailboxTest, DropsPostsOnceClosed) {
  auto mailbox = std::make_shared<ClientMailbox>([] {});
  EXPECT_TRUE(mailbox->post("queued"));
  mailbox->close();
  EXPECT_FALSE(mailbox->post("late"));
  std::vector<Frame> batch;
  EXPECT_FALSE(mailbox->take(batch, 100));
  EXPECT_TRUE(batch.empty());
}

TEST(ClientMailboxTest, BatchesStopAtTheByteLimitButTakeAtLeastOneText) {
  auto mailbox = std::make_shared<ClientMailbox>([] {});
  for (const char* text : {"aaaa", "bbbb", "cccccccccc", "dd"}) mailbox->post(text);
  std::vector<std::vector<std::string>> batches;
  // With a limit of 8, 4 + 4 bytes fit exactly; the 10-byte text exceeds the limit but goes alone,
  // and adding "dd" to it would make 12.
  for (std::vector<Frame> batch; mailbox->take(batch, 8); batch.clear()) {
    auto& texts = batches.emplace_back();
    for (const auto& frame : batch) texts.emplace_back(frame.text());
  }
  const std::vector<std::vector<std::string>> expected{{"aaaa", "bbbb"}, {"cccccccccc"}, {"dd"}};
  EXPECT_EQ(batches, expected);
}

TEST(ClientHandleTest, CopiesAreTheSameClient) {
  const ClientHandle first(std::make_shared<ClientMailbox>([] {}));
  const ClientHandle copy = first;
  const ClientHandle other(std::make_shared<ClientMailbox>([] {}));
  EXPECT_EQ(first, copy);
  EXPECT_NE(first, other);
  EXPECT_EQ(first.debug_text(), copy.debug_text());
  EXPECT_NE(first.debug_text(), other.debug_text());
}

}  // namespace
}  // namespace crv
