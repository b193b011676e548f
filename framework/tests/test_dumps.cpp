// Graph dumps: the file appears in CRV_DEBUG_DUMP_DOT_DIR only under its
// final, time-stamped name; its DOT text has the clusters, pad nodes and
// caps edges that the viewer's page reads, with caps texts its parser takes.
#include "crv-test-env.h"
#include "crv-test-temp-dir.h"
#include <sys/inotify.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

namespace {

const auto *env = ::testing::AddGlobalTestEnvironment (
    new crv_test::PluginEnv (CRV_BUILTIN_PLUGIN_DIR, nullptr));

struct TempDir : crv_test::TempDir {
  TempDir () : crv_test::TempDir ("crv-dumps-XXXXXX") {}
  // Reads the folder anew at each call. g_dir_read_name leaves out "." and "..", so the result
  // holds just the files that were put there.
  std::vector<std::string> names () const
  {
    std::vector<std::string> out;
    GDir *dir = g_dir_open (path, 0, nullptr);
    for (const gchar *name; dir && (name = g_dir_read_name (dir));)
      out.emplace_back (name);
    g_dir_close (dir);
    return out;
  }
};

// A prerolled pipeline with named elements and negotiated caps.
struct Prerolled {
  Prerolled ()
  {
    pipeline = crv_parse_launch ("fakesrc name=source num-buffers=1 sizemax=8 ! "
        "capsfilter name=filter caps=\"video/x-raw, format=(string)I420, width=(int)320, framerate=(fraction)30/1\" ! "
        "fakesink name=sink", nullptr);
    crv_element_set_state (pipeline, CRV_STATE_PAUSED);
    // Setting the state may return before the change is complete. The wait makes sure that a
    // buffer, and with it the negotiated caps, has reached the sink before a test takes its dump.
    EXPECT_EQ (crv_element_get_state (pipeline, nullptr, nullptr, 5 * CRV_SECOND), CRV_STATE_CHANGE_SUCCESS);
  }
  ~Prerolled ()
  {
    crv_element_set_state (pipeline, CRV_STATE_NULL);
    crv_object_unref (pipeline);
  }
  CrvElement *pipeline;
};

TEST (Dumps, AppearOnlyUnderTheirFinalName)
{
  TempDir dir;
  g_setenv ("CRV_DEBUG_DUMP_DOT_DIR", dir.path, TRUE);
  Prerolled p;
  // Non-blocking, so that the read loop below ends with an error return once the pending events
  // are used up, instead of waiting for more.
  int fd = inotify_init1 (IN_NONBLOCK);
  // The watch has to be in place before the dump, or its events would be missed. A file made
  // directly in the folder gives IN_CREATE, and a rename onto the final name gives IN_MOVED_TO.
  ASSERT_GE (inotify_add_watch (fd, dir.path, IN_CREATE | IN_MOVED_TO), 0);
  crv_debug_bin_to_dot_file_with_ts (CRV_BIN (p.pipeline), CRV_DEBUG_GRAPH_SHOW_ALL, "test.dump");
  std::vector<std::string> created, moved;
  // The records are read in place through inotify_event pointers, so the character buffer needs
  // the alignment of that struct.
  alignas (struct inotify_event) char buffer[4096];
  for (ssize_t n; (n = read (fd, buffer, sizeof buffer)) > 0;) {
    // One read can return several records of different lengths. Each is the fixed struct followed
    // by len bytes of padded name, so the step to the next one must add both.
    for (char *at = buffer; at < buffer + n;) {
      auto *event = reinterpret_cast<struct inotify_event *> (at);
      (event->mask & IN_CREATE ? created : moved).emplace_back (event->name);
      at += sizeof (struct inotify_event) + event->len;
    }
  }
  close (fd);
  // A file may be created under a temporary name, but not under one ending in ".dot": whoever
  // looks for dot files could then pick up a half-written dump.
  for (const std::string &name : created)
    EXPECT_FALSE (g_str_has_suffix (name.c_str (), ".dot")) << name;
  ASSERT_EQ (moved.size (), 1u);
  // The prefix has a form such as "0:00:01.234567890-", with nine digits after the point. The dot
  // inside "test.dump" is kept and ".dot" is added after it.
  EXPECT_TRUE (std::regex_match (moved[0], std::regex (R"(\d+:\d\d:\d\d\.\d{9}-test\.dump\.dot)"))) << moved[0];
  EXPECT_EQ (dir.names (), std::vector<std::string> { moved[0] });

  // Without the time stamp the given name alone makes the file name, so the test can look for
  // "plain.dot" directly.
  crv_debug_bin_to_dot_file (CRV_BIN (p.pipeline), CRV_DEBUG_GRAPH_SHOW_ALL, "plain");
  gchar *plain = g_build_filename (dir.path, "plain.dot", nullptr);
  EXPECT_TRUE (g_file_test (plain, G_FILE_TEST_IS_REGULAR));
  g_free (plain);
  // The environment belongs to the whole process, so the variable is taken away again for the
  // tests that follow.
  g_unsetenv ("CRV_DEBUG_DUMP_DOT_DIR");
}

TEST (Dumps, NothingWithoutTheFolderVariable)
{
  g_unsetenv ("CRV_DEBUG_DUMP_DOT_DIR");
  Prerolled p;
  gchar *cwd = g_get_current_dir ();
  crv_debug_bin_to_dot_file_with_ts (CRV_BIN (p.pipeline), CRV_DEBUG_GRAPH_SHOW_ALL, "nowhere");
  GDir *dir = g_dir_open (cwd, 0, nullptr);
  // With no folder given, the working directory is where a stray file might land, so its names are
  // searched for the dump's name.
  for (const gchar *name; (name = g_dir_read_name (dir));)
    EXPECT_EQ (strstr (name, "nowhere"), nullptr) << name;
  g_dir_close (dir);
  g_free (cwd);
}

// Finds the cluster whose id is the element's name plus an address and returns the first label in
// it. The [^}] part cannot cross a closing brace, so the search stays out of later clusters. The
// text comes back still escaped, which is why the expected labels have doubled backslashes. No
// match gives an empty string.
std::string
cluster_label (const std::string &dot, const std::string &name)
{
  std::smatch match;
  std::regex pattern ("subgraph cluster_" + name + "_0x[0-9a-f]+ \\{[^}]*?label=\"([^\"]*)\"");
  return std::regex_search (dot, match, pattern) ? match[1].str () : "";
}

// Collects the tooltips in the order of the text, with escapes undone. In the pattern a backslash
// takes the next character with it, so an escaped quote does not end the value early.
std::vector<std::string>
tooltips (const std::string &dot)
{
  std::vector<std::string> out;
  std::regex pattern (R"re(tooltip="((?:[^"\\]|\\.)*)")re");
  for (auto it = std::sregex_iterator (dot.begin (), dot.end (), pattern); it != std::sregex_iterator (); ++it) {
    std::string text;
    const std::string raw = (*it)[1].str ();
    // A backslash is skipped and the character after it is copied, so an escaped quote becomes a
    // plain one. The bounds check keeps the increment inside raw.
    for (size_t i = 0; i < raw.size (); i++)
      text.push_back (raw[i] == '\\' && i + 1 < raw.size () ? raw[++i] : raw[i]);
    out.push_back (text);
  }
  return out;
}

TEST (Dumps, DescribeElementsPadsAndLinks)
{
  Prerolled p;
  gchar *data = crv_debug_bin_to_dot_data (CRV_BIN (p.pipeline), CRV_DEBUG_GRAPH_SHOW_ALL);
  std::string dot = data;
  g_free (data);
  // With position 0, rfind can match only at the very start, which makes it a prefix test.
  EXPECT_EQ (dot.rfind ("digraph pipeline {", 0), 0u);
  // Type, name, state, then changed properties.
  EXPECT_EQ (cluster_label (dot, "source"), "CrvFakeSrc\\nsource\\n[=]\\nnum-buffers=1\\nsizemax=8");
  EXPECT_EQ (cluster_label (dot, "sink").rfind ("CrvFakeSink\\nsink\\n[=]", 0), 0u);
  EXPECT_NE (cluster_label (dot, "filter").find ("\\ncaps=video/x-raw"), std::string::npos);
  // Pad nodes are "<element id>_<pad>" and the links join them.
  std::smatch link;
  // Captures both element ids along with the label, so that the next two checks look for pad nodes
  // of exactly the ids that the edge uses.
  ASSERT_TRUE (std::regex_search (dot, link,
      std::regex (R"re((filter_0x[0-9a-f]+)_src -> (sink_0x[0-9a-f]+)_sink \[label="([^"]*)")re")));
  EXPECT_NE (dot.find (link[1].str () + "_src [color=black"), std::string::npos);
  EXPECT_NE (dot.find (link[2].str () + "_sink [color=black"), std::string::npos);
  // The label leaves out the types that the tooltip keeps, so "width=(int)320" reads "width: 320".
  // Each line ends with \l, the DOT line break that aligns to the left.
  EXPECT_EQ (link[3].str (), "video/x-raw\\l  format: I420\\l  width: 320\\l  framerate: 30/1\\l");
  // The source negotiated the filter's caps: both links carry them.
  std::vector<std::string> texts = tooltips (dot);
  // Three elements in a row have two links, and no other part of the dump may carry a tooltip.
  ASSERT_EQ (texts.size (), 2u);
  EXPECT_EQ (texts[0], "video/x-raw, format=(string)I420, width=(int)320, framerate=(fraction)30/1");
  EXPECT_EQ (texts[1], texts[0]);
}

// Runs a node module script with the arguments; its standard output.
std::string
run_node (const std::string &script, const std::vector<std::string> &args)
{
  gchar *node = g_find_program_in_path ("node");
  // The array borrows its strings: script and args outlive the call, and node is freed below.
  // After -e, node places the first further argument at process.argv[1], which is where the
  // scripts look.
  std::vector<gchar *> argv = { node, (gchar *) "--input-type=module", (gchar *) "-e", (gchar *) script.c_str () };
  for (const std::string &arg : args)
    argv.push_back ((gchar *) arg.c_str ());
  // g_spawn_sync finds the end of the arguments by this null.
  argv.push_back (nullptr);
  gchar *out = nullptr, *err = nullptr;
  gint status = -1;
  EXPECT_TRUE (g_spawn_sync (nullptr, argv.data (), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, nullptr));
  EXPECT_EQ (status, 0) << err;
  std::string text = out ? out : "";
  g_free (out);
  g_free (err);
  g_free (node);
  return text;
}

// Both the node program and the source tree are needed. g_find_program_in_path gives an allocated
// path or NULL, and g_free takes either.
bool
have_page_sources ()
{
  gchar *node = g_find_program_in_path ("node");
  bool found = node != nullptr && g_getenv ("CRV_SOURCE_DIR") != nullptr;
  g_free (node);
  return found;
}

// The page's layout engine takes a dump of nested bins with ghost pads.
TEST (Dumps, LaidOutByThePagesEngine)
{
  if (!have_page_sources ())
    GTEST_SKIP () << "node or CRV_SOURCE_DIR missing";
  // The parentheses make a nested bin. Its link to the queue crosses the border of the bin, which
  // is what brings a ghost pad into the dump.
  CrvElement *pipeline = crv_parse_launch ("bin.( name=inner fakesrc num-buffers=1 ! identity ) ! queue ! fakesink", nullptr);
  ASSERT_NE (pipeline, nullptr);
  crv_element_set_state (pipeline, CRV_STATE_PAUSED);
  crv_element_get_state (pipeline, nullptr, nullptr, 5 * CRV_SECOND);
  // The dump is taken while the pipeline is still PAUSED. The rest of the test needs only the
  // text, so the pipeline can be released right away.
  gchar *data = crv_debug_bin_to_dot_data (CRV_BIN (pipeline), CRV_DEBUG_GRAPH_SHOW_ALL);
  crv_element_set_state (pipeline, CRV_STATE_NULL);
  crv_object_unref (pipeline);
  gchar *engine = g_build_filename (g_getenv ("CRV_SOURCE_DIR"), "viewer", "web-src", "node_modules", "@hpcc-js",
      "wasm", "dist", "graphviz.js", nullptr);
  // The dump travels as an argument and not inside the script, so it needs no JavaScript quoting.
  // A match with no hits is null in JavaScript, so the empty array turns that case into a count of
  // 0 instead of an exception.
  std::string script = std::string ("const { Graphviz } = await import('") + engine + "');"
      "const svg = (await Graphviz.load()).layout(process.argv[1], 'svg', 'dot');"
      "console.log((svg.match(/class=\"cluster\"/g) || []).length, (svg.match(/class=\"edge\"/g) || []).length);";
  // Clusters inner, fakesrc, identity, queue, fakesink; links fakesrc-identity,
  // identity-ghost pad, ghost pad-queue, queue-fakesink.
  EXPECT_EQ (run_node (script, { data }), "5 4\n");
  g_free (engine);
  g_free (data);
}

// The page's own caps parser reads every edge's caps text.
TEST (Dumps, CapsTextsReadByThePageParser)
{
  if (!have_page_sources ())
    GTEST_SKIP () << "node or CRV_SOURCE_DIR missing";
  const gchar *source = g_getenv ("CRV_SOURCE_DIR");
  Prerolled p;
  gchar *data = crv_debug_bin_to_dot_data (CRV_BIN (p.pipeline), CRV_DEBUG_GRAPH_SHOW_ALL);
  std::vector<std::string> texts = tooltips (data);
  g_free (data);
  gchar *module = g_build_filename (source, "viewer", "web-src", "src", "caps.js", nullptr);
  std::string script = std::string ("const { CrvCaps } = await import('") + module + "');"
      "for (const text of process.argv.slice(1)) { const caps = CrvCaps.fromString(text);"
      " console.log([...caps].map(s => s.name + ':' + s.keys().join('+')).join(';')); }";
  // Each caps text is one argument and gives one line: the structure's name, then its keys. The
  // two links carry equal caps, hence the same line twice.
  EXPECT_EQ (run_node (script, texts), "video/x-raw:format+width+framerate\nvideo/x-raw:format+width+framerate\n");
  g_free (module);
}

} // namespace
