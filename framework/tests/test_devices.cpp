// Device monitoring: what a monitor posts for providers that probe, that
// start at once or later, that hide one another, and for a provider that
// two monitors share.
#include "crv-test-env.h"

#include <string>
#include <vector>

namespace {

// The environment is registered while the statics are initialised, before the tests run.
// GoogleTest takes ownership of the object, so nothing here deletes it.
const auto *env = ::testing::AddGlobalTestEnvironment (new crv_test::PluginEnv ("", nullptr));

// Takes ownership of the vector: copies its strings up to the NULL end, then frees vector and
// strings together. A NULL vector gives an empty result, since the loop checks for it and
// g_strfreev accepts NULL.
std::vector<std::string>
names (gchar **vector)
{
  std::vector<std::string> out;
  for (gchar **name = vector; name && *name; name++)
    out.emplace_back (*name);
  g_strfreev (vector);
  return out;
}

// Makes a device from its construct-time properties. A null caps text is passed on as null caps,
// which is how the tests make their tuner devices.
CrvDevice *
make_device (const char *name, const char *klass, const char *caps)
{
  CrvCaps *c = caps ? crv_caps_from_string (caps) : nullptr;
  auto *device = CRV_DEVICE (g_object_new (CRV_TYPE_DEVICE, "display-name", name, "device-class", klass, "caps", c,
      nullptr));
  // This gives up only the reference from parsing; the device was handed the caps through its
  // property.
  if (c)
    crv_caps_unref (c);
  return device;
}

// ---- a provider that probes two devices ----
struct ProbeProvider { CrvDeviceProvider parent; };
struct ProbeProviderClass { CrvDeviceProviderClass parent_class; };
G_DEFINE_TYPE (ProbeProvider, probe_provider, CRV_TYPE_DEVICE_PROVIDER)

GList *
probe_two (CrvDeviceProvider *)
{
  // The order of this list shows in the tests, which expect Mic to be announced before Screen.
  GList *devices = g_list_append (nullptr, make_device ("Mic", "Audio/Source", "audio/x-raw, rate=(int)48000"));
  return g_list_append (devices, make_device ("Screen", "Video/Sink", "video/x-raw"));
}

void
probe_provider_class_init (ProbeProviderClass *klass)
{
  CRV_DEVICE_PROVIDER_CLASS (klass)->probe = probe_two;
  crv_device_provider_class_set_static_metadata (CRV_DEVICE_PROVIDER_CLASS (klass), "Probe", "Audio/Video/Source/Sink",
      "Probes two devices", "tests");
}

// Hiding is asked for by registered name and on the instance. The tests see its effect: "later"
// stays out of a monitor until that monitor shows all devices.
void probe_provider_init (ProbeProvider *self) { crv_device_provider_hide_provider (CRV_DEVICE_PROVIDER (self), "later"); }

// ---- a provider whose start ends later, from the test ----
struct LaterProvider { CrvDeviceProvider parent; };
struct LaterProviderClass { CrvDeviceProviderClass parent_class; };
G_DEFINE_TYPE (LaterProvider, later_provider, CRV_TYPE_DEVICE_PROVIDER)

int later_starts = 0, later_stops = 0;

// Counts the call and marks the start as unfinished. TRUE says only that starting has begun; the
// outcome comes later, when a test calls crv_device_provider_start_complete.
gboolean
later_start (CrvDeviceProvider *provider)
{
  later_starts++;
  crv_device_provider_start_later (provider);
  return TRUE;
}

void later_stop (CrvDeviceProvider *) { later_stops++; }

void
later_provider_class_init (LaterProviderClass *klass)
{
  CRV_DEVICE_PROVIDER_CLASS (klass)->start = later_start;
  CRV_DEVICE_PROVIDER_CLASS (klass)->stop = later_stop;
  crv_device_provider_class_set_static_metadata (CRV_DEVICE_PROVIDER_CLASS (klass), "Later", "Audio/Source",
      "Starts later", "tests");
}

void later_provider_init (LaterProvider *) {}

// Registers both provider types once for the whole suite, so the tests share them. They expect
// "probe" ahead of "later", which is also the order of registration.
class DeviceMonitor : public ::testing::Test {
 protected:
  static void SetUpTestSuite ()
  {
    ASSERT_TRUE (crv_device_provider_register (nullptr, "probe", CRV_RANK_PRIMARY, probe_provider_get_type ()));
    ASSERT_TRUE (crv_device_provider_register (nullptr, "later", CRV_RANK_MARGINAL, later_provider_get_type ()));
  }

  // The messages on the monitor's bus, as "kind:name" texts.
  static std::vector<std::string> drain (CrvDeviceMonitor *monitor)
  {
    std::vector<std::string> seen;
    CrvBus *bus = crv_device_monitor_get_bus (monitor);
    // The loop ends as soon as the bus has nothing to give, so the result holds what was posted up
    // to now. A test can therefore also check that a message has not come yet.
    while (CrvMessage *message = crv_bus_pop (bus)) {
      std::string text = crv_message_type_get_name (CRV_MESSAGE_TYPE (message));
      CrvDevice *device = nullptr;
      gboolean success = FALSE;
      switch ((gint) CRV_MESSAGE_TYPE (message)) {
        case CRV_MESSAGE_DEVICE_ADDED: crv_message_parse_device_added (message, &device); break;
        case CRV_MESSAGE_DEVICE_REMOVED: crv_message_parse_device_removed (message, &device); break;
        case CRV_MESSAGE_DEVICE_CHANGED: crv_message_parse_device_changed (message, &device, nullptr); break;
        case CRV_MESSAGE_DEVICE_MONITOR_STARTED:
          crv_message_parse_device_monitor_started (message, &success);
          text += success ? ":ok" : ":failed";
          break;
        default: break;
      }
      // The parse calls for device messages hand out a reference, released here once the name is
      // read. Other messages leave device null and keep their bare type name, so Mic gives
      // "device-added:Mic" while a started message gives "device-monitor-started:ok".
      if (device) {
        text += ":" + crv_test::take (crv_device_get_display_name (device));
        g_object_unref (device);
      }
      seen.push_back (text);
      crv_message_unref (message);
    }
    crv_object_unref (bus);
    return seen;
  }
};

TEST_F (DeviceMonitor, ProbedDevicesComeBeforeStartedAndFollowTheFilters)
{
  struct Case { const char *classes; const char *caps; std::vector<std::string> expected; };
  // The third row shows that a matching class is not enough: Mic has rate 48000, the filter wants
  // 44100, so just the started message is left. Without the rate, in the fourth row, Mic passes.
  // "Audio" matches "Audio/Source", so a filter may name a part of the class.
  const std::vector<Case> cases = {
    {nullptr, nullptr, {"device-added:Mic", "device-added:Screen", "device-monitor-started:ok"}},
    {"Video/Sink", nullptr, {"device-added:Screen", "device-monitor-started:ok"}},
    {"Audio", "audio/x-raw, rate=(int)44100", {"device-monitor-started:ok"}},
    {"Audio", "audio/x-raw", {"device-added:Mic", "device-monitor-started:ok"}},
  };
  for (const auto &c : cases) {
    CrvDeviceMonitor *monitor = crv_device_monitor_new ();
    // When both are null no filter is added at all, and the monitor is expected to show both
    // devices.
    if (c.classes || c.caps) {
      CrvCaps *caps = c.caps ? crv_caps_from_string (c.caps) : nullptr;
      EXPECT_NE (crv_device_monitor_add_filter (monitor, c.classes, caps), 0u);
      if (caps)
        crv_caps_unref (caps);
    }
    ASSERT_TRUE (crv_device_monitor_start (monitor));
    // The probing provider sets no start function, so its devices and the started message must
    // already be on the bus when crv_device_monitor_start returns; drain would not wait for them.
    EXPECT_EQ (drain (monitor), c.expected) << (c.classes ? c.classes : "") << " " << (c.caps ? c.caps : "");
    crv_device_monitor_stop (monitor);
    g_object_unref (monitor);
  }
}

TEST_F (DeviceMonitor, HiddenProviderRunsOnlyWhenAllDevicesAreShown)
{
  CrvDeviceMonitor *monitor = crv_device_monitor_new ();
  EXPECT_EQ (names (crv_device_monitor_get_providers (monitor)), std::vector<std::string> {"probe"});
  // No filter is set in this test, so the hiding asked for in probe_provider_init is what kept
  // "later" out of the first list.
  crv_device_monitor_set_show_all_devices (monitor, TRUE);
  EXPECT_EQ (names (crv_device_monitor_get_providers (monitor)),
      (std::vector<std::string> {"probe", "later"}));
  g_object_unref (monitor);
}

TEST_F (DeviceMonitor, ASharedProviderAnnouncesToEachMonitorAndStopsWithTheLast)
{
  // The counters are globals shared by the tests of this process, so they are cleared before the
  // first start.
  later_starts = later_stops = 0;
  CrvDeviceMonitor *first = crv_device_monitor_new (), *second = crv_device_monitor_new ();
  // "Source" lets Mic and the tuner through and leaves out Screen, whose class is "Video/Sink".
  for (CrvDeviceMonitor *monitor : {first, second})
    crv_device_monitor_add_filter (monitor, "Source", nullptr);
  crv_device_monitor_set_show_all_devices (first, TRUE);
  crv_device_monitor_set_show_all_devices (second, TRUE);
  // The test drives the monitors' provider through this pointer, so the factory has to give the
  // same instance that the monitors use.
  CrvDeviceProvider *later = crv_device_provider_factory_get_by_name ("later");

  ASSERT_TRUE (crv_device_monitor_start (first));
  EXPECT_EQ (drain (first), std::vector<std::string> {"device-added:Mic"});  // "later" has not finished
  CrvDevice *tuner = make_device ("Tuner", "Audio/Source", nullptr);
  // The device is added before the start is completed, so Tuner is announced ahead of the started
  // message.
  crv_device_provider_device_add (later, tuner);
  crv_device_provider_start_complete (later, TRUE);
  EXPECT_EQ (drain (first), (std::vector<std::string> {"device-added:Tuner", "device-monitor-started:ok"}));

  // This monitor joins a provider that already runs. It must learn of Tuner from the devices known
  // so far, and it gets its started message without a second crv_device_provider_start_complete.
  ASSERT_TRUE (crv_device_monitor_start (second));
  EXPECT_EQ (drain (second),
      (std::vector<std::string> {"device-added:Mic", "device-added:Tuner", "device-monitor-started:ok"}));

  CrvDevice *renamed = make_device ("Tuner 2", "Audio/Source", nullptr);
  // The new device comes first and the one it replaces second. After this the provider knows
  // "Tuner 2", so the removal below names the renamed object.
  crv_device_provider_device_changed (later, renamed, tuner);
  crv_device_provider_device_remove (later, renamed);
  for (CrvDeviceMonitor *monitor : {first, second})
    EXPECT_EQ (drain (monitor), (std::vector<std::string> {"device-changed:Tuner 2", "device-removed:Tuner 2"}));

  // The second monitor still uses the provider, so this stop must not reach later_stop; the count
  // turns 1 with the last monitor. One start for two monitors shows the same sharing from the
  // other end.
  crv_device_monitor_stop (first);
  EXPECT_EQ (later_stops, 0);
  crv_device_monitor_stop (second);
  EXPECT_EQ (later_starts, 1);
  EXPECT_EQ (later_stops, 1);
  crv_object_unref (later);
  g_object_unref (first);
  g_object_unref (second);
}

TEST_F (DeviceMonitor, ALateFailureIsReportedInTheStartedMessage)
{
  CrvDeviceMonitor *monitor = crv_device_monitor_new ();
  crv_device_monitor_add_filter (monitor, "Audio/Source", nullptr);
  crv_device_monitor_set_show_all_devices (monitor, TRUE);
  CrvDeviceProvider *later = crv_device_provider_factory_get_by_name ("later");
  ASSERT_TRUE (crv_device_monitor_start (monitor));
  // The start call itself succeeded, so the failure can only be told through the message. Mic,
  // from the other provider, is still announced, yet one failed provider is enough for ":failed".
  crv_device_provider_start_complete (later, FALSE);
  EXPECT_EQ (drain (monitor), (std::vector<std::string> {"device-added:Mic", "device-monitor-started:failed"}));
  crv_device_monitor_stop (monitor);
  crv_object_unref (later);
  g_object_unref (monitor);
}

}  // namespace
