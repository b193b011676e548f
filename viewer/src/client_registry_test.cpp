#include "client_registry.hpp"

#include <cstdint>

#include <gtest/gtest.h>

#include "crv_dots.hpp"

namespace crv {
namespace {

struct FakeClient {
  std::shared_ptr<ClientMailbox> mailbox = std::make_shared<ClientMailbox>([] {});
  ClientHandle handle{mailbox};

  std::vector<std::string> received() const {
    std::vector<std::string> texts;
    std::vector<Frame> frames;
    mailbox->take(frames, SIZE_MAX);
    for (const auto& frame : frames) texts.emplace_back(frame.text());
    return texts;
  }
};

// Shared state without a watcher; its dot folder does not exist, so a page's
// listing is empty.
std::unique_ptr<CrvDots> bare_state() {
  auto dots = std::make_unique<CrvDots>();
  dots->crvdot_path = "/nonexistent/crv-dots";
  return dots;
}

TEST(ClientRegistryTest, SendsToEveryClientOfTheKindAndRemovesByIdentity) {
  const auto state = bare_state();
  CrvDots& dots = *state;
  FakeClient first, second, page;
  add_client(dots, first.handle, ClientType::Snapshot);
  add_client(dots, second.handle, ClientType::Snapshot);
  add_client(dots, page.handle, ClientType::Viewer);
  send_to_clients(dots, "one", ClientType::Snapshot);
  send_to_clients(dots, "two", ClientType::Snapshot);
  send_to_clients(dots, "page", ClientType::Viewer);
  EXPECT_EQ(first.received(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(second.received(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(page.received(), std::vector<std::string>{"page"});

  remove_client(dots, ClientHandle(first.mailbox));  // another handle of the same client
  remove_client(dots, FakeClient{}.handle);          // in neither list
  EXPECT_EQ(dots.snapshot_clients->clients, std::vector<ClientHandle>{second.handle});
  EXPECT_EQ(dots.viewer_clients->clients, std::vector<ClientHandle>{page.handle});
  send_to_clients(dots, "three", ClientType::Snapshot);
  EXPECT_TRUE(first.received().empty());
  EXPECT_EQ(second.received(), std::vector<std::string>{"three"});
}

TEST(ClientRegistryDeathTest, TheLastPageLeavingEndsTheProcessOnlyWhenAsked) {
  const auto state = bare_state();
  CrvDots& dots = *state;
  FakeClient page, snapshot;
  add_client(dots, page.handle, ClientType::Viewer);
  add_client(dots, snapshot.handle, ClientType::Snapshot);
  remove_client(dots, page.handle);  // no exit_on_socket_close: serving goes on
  EXPECT_TRUE(dots.viewer_clients->clients.empty());

  dots.exit_on_socket_close = true;
  // Any client leaving with no page left ends it, a snapshot client too.
  EXPECT_EXIT(remove_client(dots, snapshot.handle), testing::ExitedWithCode(0), "");
  add_client(dots, page.handle, ClientType::Viewer);
  remove_client(dots, snapshot.handle);  // a page is left
  EXPECT_EQ(dots.viewer_clients->clients.size(), 1u);
}

}  // namespace
}  // namespace crv
