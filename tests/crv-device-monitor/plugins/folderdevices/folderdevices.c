/* Test plugin "folderdevices": device providers whose devices are the
 * description files of the folder named by CRV_TEST_DEVICE_FOLDER, one
 * file a device (key file: [device] name, class, caps, properties, factory;
 * [element] property texts for the element the device makes). A thread
 * looks at the folder every 50 ms: a new file adds a device, a rewritten
 * one changes it, a removed one removes it; names starting with "." are
 * left alone, so a file written under such a name and renamed arrives whole.
 *
 * "testfolderdevices" reads the folder itself and hides
 * "testhiddendevices", which reads its sub-folder "hidden".
 * CRV_TEST_DEVICE_START=fail makes starting fail at once, =fail-late makes
 * it fail after the present devices were announced. */
#include <corvane/corvane.h>

#include <string.h>

/* Turns description files into devices and keeps a provider's device list in step with a folder.
   Starting a provider launches a thread that scans once, reports the start as complete, and scans
   again until it is told to stop. Each scan compares the files' texts with those remembered from
   the last one and announces the difference. The remembered table belongs to that thread while it
   runs, so the lock is needed only for the stop flag, and stopping joins the thread before the
   table is freed. */
#define SCAN_INTERVAL_US (50 * G_TIME_SPAN_MILLISECOND)

/* ---- the device -------------------------------------------------------- */

typedef struct {
  CrvDevice parent;
  gchar *factory;
  /* Runs parallel to element_values: the value at index i belongs to the key at index i. */
  gchar **element_keys;
  gchar **element_values;
} FolderDevice;
typedef struct { CrvDeviceClass parent_class; } FolderDeviceClass;
G_DEFINE_TYPE (FolderDevice, folder_device, CRV_TYPE_DEVICE)

static CrvElement *
folder_device_create_element (CrvDevice *device, const gchar *name)
{
  FolderDevice *self = (FolderDevice *) device;
  /* Without a factory in the file the device can be listed but makes no element. */
  if (!self->factory)
    return NULL;
  CrvElement *element = crv_element_factory_make (self->factory, name);
  if (!element)
    return NULL;
  /* The values are texts, which crv_util_set_object_arg converts to the type of each property. */
  for (guint i = 0; self->element_keys && self->element_keys[i]; i++)
    crv_util_set_object_arg (G_OBJECT (element), self->element_keys[i], self->element_values[i]);
  return element;
}

static void
folder_device_finalize (GObject *object)
{
  FolderDevice *self = (FolderDevice *) object;
  g_free (self->factory);
  g_strfreev (self->element_keys);
  g_strfreev (self->element_values);
  G_OBJECT_CLASS (folder_device_parent_class)->finalize (object);
}

static void
folder_device_class_init (FolderDeviceClass *klass)
{
  G_OBJECT_CLASS (klass)->finalize = folder_device_finalize;
  CRV_DEVICE_CLASS (klass)->create_element = folder_device_create_element;
}

static void folder_device_init (FolderDevice *self) { (void) self; }

/* A floating device, or NULL with the reason in error. */
static CrvDevice *
folder_device_parse (const gchar *text, GError **error)
{
  GKeyFile *file = g_key_file_new ();
  CrvDevice *device = NULL;
  CrvCaps *caps = NULL;
  CrvStructure *properties = NULL;
  gchar *name = NULL, *klass = NULL, *caps_text = NULL, *properties_text = NULL;

  if (!g_key_file_load_from_data (file, text, -1, G_KEY_FILE_NONE, error))
    goto done;
  /* The name is the one key that has to be there, so only this read reports its error. The others
     may be missing and come back as NULL. */
  name = g_key_file_get_string (file, "device", "name", error);
  if (!name)
    goto done;
  klass = g_key_file_get_string (file, "device", "class", NULL);
  caps_text = g_key_file_get_string (file, "device", "caps", NULL);
  properties_text = g_key_file_get_string (file, "device", "properties", NULL);
  /* Missing caps are fine and stay NULL; caps that are present but do not read refuse the whole
     file. */
  if (caps_text && !(caps = crv_caps_from_string (caps_text))) {
    g_set_error (error, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_INVALID_VALUE, "caps do not read: %s", caps_text);
    goto done;
  }
  if (properties_text && !(properties = crv_structure_from_string (properties_text, NULL))) {
    g_set_error (error, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_INVALID_VALUE, "properties do not read: %s",
        properties_text);
    goto done;
  }
  /* Created only after all checks have passed, so the jumps to done above leave device NULL and
     have none to release. */
  device = g_object_new (folder_device_get_type (), "display-name", name, "device-class", klass ? klass : "",
      "caps", caps, "properties", properties, NULL);
  FolderDevice *self = (FolderDevice *) device;
  self->factory = g_key_file_get_string (file, "device", "factory", NULL);
  /* NULL when there is no [element] group, in which case n is 0 and the element gets no settings. */
  self->element_keys = g_key_file_get_keys (file, "element", NULL, NULL);
  guint n = self->element_keys ? g_strv_length (self->element_keys) : 0;
  /* One slot more than the keys, so the vector ends in NULL for g_strfreev. */
  self->element_values = g_new0 (gchar *, n + 1);
  for (guint i = 0; i < n; i++)
    self->element_values[i] = g_key_file_get_value (file, "element", self->element_keys[i], NULL);

/* Success comes through here as well: the texts, caps and properties read above are this
   function's own and are released, while the device is handed out. */
done:
  g_free (name);
  g_free (klass);
  g_free (caps_text);
  g_free (properties_text);
  if (caps)
    crv_caps_unref (caps);
  if (properties)
    crv_structure_free (properties);
  g_key_file_free (file);
  return device;
}

/* ---- the providers ----------------------------------------------------- */

typedef struct {
  /* Kept even when the text describes no device, so a broken file is parsed and warned about once
     and not on every scan. */
  gchar *text;
  CrvDevice *device; /* NULL when the text does not describe one */
} Known;

typedef struct {
  CrvDeviceProvider parent;
  GThread *thread;
  /* Guards stopping and goes with wake; the scanning itself runs without it. */
  GMutex lock;
  GCond wake;
  gboolean stopping;
  GHashTable *known; /* file name -> Known, the scanning thread's own */
} FolderProvider;

typedef struct {
  CrvDeviceProviderClass parent_class;
  /* Kept in the class, so a derived provider changes the folder by setting one field and inherits
     the rest. */
  const gchar *subfolder;
} FolderProviderClass;

G_DEFINE_TYPE (FolderProvider, folder_provider, CRV_TYPE_DEVICE_PROVIDER)

static void
known_free (gpointer data)
{
  Known *known = data;
  g_free (known->text);
  if (known->device)
    g_object_unref (known->device);
  g_free (known);
}

/* NULL when the variable is unset or empty, which a scan treats as an empty folder. An empty
   subfolder adds nothing to the path. */
static gchar *
provider_folder (FolderProvider *self)
{
  const gchar *root = g_getenv ("CRV_TEST_DEVICE_FOLDER");
  if (!root || !*root)
    return NULL;
  return g_build_filename (root, ((FolderProviderClass *) CRV_DEVICE_PROVIDER_GET_CLASS (self))->subfolder, NULL);
}

static gint
compare_names (gconstpointer a, gconstpointer b)
{
  /* The array sorts pointers to its elements, so each argument is a pointer to a string pointer. */
  return strcmp (*(const gchar *const *) a, *(const gchar *const *) b);
}

static CrvDevice *
read_device (const gchar *path, const gchar *text)
{
  GError *error = NULL;
  CrvDevice *device = folder_device_parse (text, &error);
  if (!device) {
    CRV_WARNING ("%s does not describe a device: %s", path, error->message);
    g_error_free (error);
    return NULL;
  }
  /* A new device is floating; sinking it gives this code a reference of its own, which the Known
     entry later releases. */
  return g_object_ref_sink (device);
}

/* One file seen with its text: add, change or keep its device. */
static void
scan_file (FolderProvider *self, const gchar *name, const gchar *path, gchar *text)
{
  /* Takes over text: it is either freed at once or kept in the entry for the next comparison. */
  CrvDeviceProvider *provider = CRV_DEVICE_PROVIDER (self);
  Known *known = g_hash_table_lookup (self->known, name);
  /* The text decides, not the file's time, so a file rewritten with the same content announces
     nothing. */
  if (known && strcmp (known->text, text) == 0) {
    g_free (text);
    return;
  }
  CrvDevice *device = read_device (path, text);
  if (!known) {
    /* The zeroed entry has neither text nor device, so a new file takes the same path below as one
       that had been broken. */
    known = g_new0 (Known, 1);
    g_hash_table_insert (self->known, g_strdup (name), known);
  }
  g_free (known->text);
  known->text = text;
  /* Old and new device decide together: both present is a change, only the old a removal, only the
     new an addition. A good file that becomes broken thus loses its device, and gets one added
     again once it reads. With neither, nothing is announced. */
  if (known->device && device)
    crv_device_provider_device_changed (provider, device, known->device);
  else if (known->device)
    crv_device_provider_device_remove (provider, known->device);
  else if (device)
    crv_device_provider_device_add (provider, device);
  /* The old device is released only after the calls above, which still need it. */
  g_clear_object (&known->device);
  known->device = device;
}

static void
scan (FolderProvider *self)
{
  gchar *folder = provider_folder (self);
  /* Borrows its keys from names, so names has to live as long as the lookups in it. */
  GHashTable *seen = g_hash_table_new (g_str_hash, g_str_equal);
  /* A folder that is not set or cannot be opened gives no names, and the loop at the end then
     removes every known device. */
  GDir *dir = folder ? g_dir_open (folder, 0, NULL) : NULL;
  GPtrArray *names = g_ptr_array_new_with_free_func (g_free);
  const gchar *entry;

  /* In name order, so that the devices of one folder come in a known order. */
  while (dir && (entry = g_dir_read_name (dir)))
    if (entry[0] != '.')
      g_ptr_array_add (names, g_strdup (entry));
  g_ptr_array_sort (names, compare_names);
  for (guint i = 0; i < names->len; i++) {
    const gchar *name = g_ptr_array_index (names, i);
    gchar *path = g_build_filename (folder, name, NULL);
    gchar *text = NULL;
    /* Sub-folders are passed over here. A file that cannot be read is not marked as seen, so it
       counts as removed. */
    if (g_file_test (path, G_FILE_TEST_IS_REGULAR) && g_file_get_contents (path, &text, NULL, NULL)) {
      g_hash_table_add (seen, (gpointer) name);
      /* From here text belongs to scan_file, which is why only path is freed below. */
      scan_file (self, name, path, text);
    }
    g_free (path);
  }

  GHashTableIter iter;
  gpointer key, value;
  g_hash_table_iter_init (&iter, self->known);
  while (g_hash_table_iter_next (&iter, &key, &value)) {
    Known *known = value;
    if (g_hash_table_contains (seen, key))
      continue;
    /* The removal is announced before the entry goes, because dropping the entry releases its
       reference to the device. */
    if (known->device)
      crv_device_provider_device_remove (CRV_DEVICE_PROVIDER (self), known->device);
    /* Removing through the iterator is the one way to change the table without spoiling the walk. */
    g_hash_table_iter_remove (&iter);
  }
  g_hash_table_unref (seen);
  g_ptr_array_unref (names);
  if (dir)
    g_dir_close (dir);
  g_free (folder);
}

static gpointer
watch_folder (gpointer data)
{
  FolderProvider *self = data;
  /* The first scan comes before the start is reported, so the devices already present are
     announced by then. This also gives "fail-late" its order. */
  scan (self);
  crv_device_provider_start_complete (CRV_DEVICE_PROVIDER (self),
      g_strcmp0 (g_getenv ("CRV_TEST_DEVICE_START"), "fail-late") != 0);
  g_mutex_lock (&self->lock);
  while (!self->stopping) {
    /* The deadline is fixed once a round, so a wakeup without a signal does not lengthen the wait. */
    gint64 until = g_get_monotonic_time () + SCAN_INTERVAL_US;
    /* The wait returns FALSE when the time is up, which leads on to the next scan; a stop ends it
       early. */
    while (!self->stopping && g_cond_wait_until (&self->wake, &self->lock, until))
      ;
    if (self->stopping)
      break;
    /* The lock is not held during a scan, so a stop can set its flag while files are being read. */
    g_mutex_unlock (&self->lock);
    scan (self);
    g_mutex_lock (&self->lock);
  }
  g_mutex_unlock (&self->lock);
  return NULL;
}

static gboolean
folder_provider_start (CrvDeviceProvider *provider)
{
  FolderProvider *self = (FolderProvider *) provider;
  if (g_strcmp0 (g_getenv ("CRV_TEST_DEVICE_START"), "fail") == 0)
    return FALSE;
  /* Said before the thread exists, because the thread may report completion at any moment after it
     is created. */
  crv_device_provider_start_later (provider);
  /* Cleared, and the table made anew, so that a provider can be started again after a stop. Both
     have to be in place before the thread reads them. */
  self->stopping = FALSE;
  self->known = g_hash_table_new_full (g_str_hash, g_str_equal, g_free, known_free);
  self->thread = g_thread_new ("folder-devices", watch_folder, self);
  return TRUE;
}

static void
folder_provider_stop (CrvDeviceProvider *provider)
{
  FolderProvider *self = (FolderProvider *) provider;
  /* Changing the flag under the lock means the thread cannot miss the signal between testing the
     flag and starting to wait. */
  g_mutex_lock (&self->lock);
  self->stopping = TRUE;
  g_cond_signal (&self->wake);
  g_mutex_unlock (&self->lock);
  /* Waits for a scan in progress to finish. Only then is the table no longer in use and can be
     freed. */
  g_thread_join (self->thread);
  self->thread = NULL;
  g_clear_pointer (&self->known, g_hash_table_unref);
}

static void
folder_provider_finalize (GObject *object)
{
  FolderProvider *self = (FolderProvider *) object;
  g_mutex_clear (&self->lock);
  g_cond_clear (&self->wake);
  G_OBJECT_CLASS (folder_provider_parent_class)->finalize (object);
}

static void
folder_provider_class_init (FolderProviderClass *klass)
{
  CrvDeviceProviderClass *provider_class = CRV_DEVICE_PROVIDER_CLASS (klass);
  G_OBJECT_CLASS (klass)->finalize = folder_provider_finalize;
  provider_class->start = folder_provider_start;
  provider_class->stop = folder_provider_stop;
  /* Names the root folder itself; a derived class sets its own after this has run. */
  klass->subfolder = "";
  crv_device_provider_class_set_static_metadata (provider_class, "Folder devices",
      "Audio/Video/Source/Sink/CameraSource", "Lists the devices described in a folder", "Corvane test suite");
}

static void
folder_provider_init (FolderProvider *self)
{
  g_mutex_init (&self->lock);
  g_cond_init (&self->wake);
  if (G_TYPE_FROM_INSTANCE (self) == folder_provider_get_type ())
    crv_device_provider_hide_provider (CRV_DEVICE_PROVIDER (self), "testhiddendevices");
}

/* Adds no fields: scanning, starting and stopping come from the parent type, and only the
   sub-folder and the metadata differ. */
typedef struct { FolderProvider parent; } HiddenProvider;
typedef struct { FolderProviderClass parent_class; } HiddenProviderClass;
G_DEFINE_TYPE (HiddenProvider, hidden_provider, folder_provider_get_type ())

static void
hidden_provider_class_init (HiddenProviderClass *klass)
{
  ((FolderProviderClass *) klass)->subfolder = "hidden";
  crv_device_provider_class_set_static_metadata (CRV_DEVICE_PROVIDER_CLASS (klass), "Hidden folder devices",
      "Audio/Video/Source/Sink/CameraSource", "Lists the devices described in a folder's \"hidden\" folder",
      "Corvane test suite");
}

static void hidden_provider_init (HiddenProvider *self) { (void) self; }

static gboolean
plugin_init (CrvPlugin *plugin)
{
  /* Both registrations have to succeed for the plugin to load, and a failed first one skips the
     second. The names are the ones a test asks for. */
  return crv_device_provider_register (plugin, "testfolderdevices", CRV_RANK_PRIMARY, folder_provider_get_type ())
      && crv_device_provider_register (plugin, "testhiddendevices", CRV_RANK_MARGINAL, hidden_provider_get_type ());
}

CRV_PLUGIN_DEFINE (CRV_VERSION_MAJOR, CRV_VERSION_MINOR, "folderdevices", "Devices described by files of a folder",
    plugin_init, "1.0.0", "BSD", "device-monitor-tests", "Device monitor tests", "https://example.invalid/devices", NULL)
