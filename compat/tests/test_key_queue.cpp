// Keys pushed from another thread while the loop is busy: one idle source
// holds them all, each dispatch hands over one, in order.
#include "crv-compat-keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void
collect (const CrvCompatKey *key, gpointer user_data)
{
  static_cast<std::vector<std::string> *> (user_data)->push_back (key->text);
}

TEST (KeyQueue, OneSourceOneKeyPerDispatchInOrder)
{
  std::vector<std::string> delivered;
  CrvCompatKeyQueue *queue = crv_compat_key_queue_new (collect, &delivered);
  const int count = 1000;
  GThread *pusher = g_thread_new ("pusher", [] (gpointer data) -> gpointer {
    for (int i = 0; i < count; i++) {
      CrvCompatKey key = {};
      g_snprintf (key.text, sizeof key.text, "%d", i);
      crv_compat_key_queue_push (static_cast<CrvCompatKeyQueue *> (data), &key);
    }
    return nullptr;
  }, queue);

  g_thread_join (pusher);
  // One iteration dispatches every ready source of the top priority: a source
  // per key would hand over all keys at once.
  g_main_context_iteration (nullptr, FALSE);
  EXPECT_EQ (delivered.size (), 1u);
  while (g_main_context_iteration (nullptr, FALSE))
    ;
  ASSERT_EQ (delivered.size (), static_cast<size_t> (count));
  for (int i = 0; i < count; i++)
    ASSERT_EQ (delivered[i], std::to_string (i));
  crv_compat_key_queue_free (queue);
}

TEST (KeyQueue, FreeDropsWhatIsLeft)
{
  std::vector<std::string> delivered;
  CrvCompatKeyQueue *queue = crv_compat_key_queue_new (collect, &delivered);
  CrvCompatKey key = {};

  crv_compat_key_queue_push (queue, &key);
  crv_compat_key_queue_push (queue, &key);
  crv_compat_key_queue_free (queue);
  while (g_main_context_iteration (nullptr, FALSE))
    ;
  EXPECT_TRUE (delivered.empty ());
}

}  // namespace
