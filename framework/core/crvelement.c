/* CrvElement: the type, its class metadata and pad templates (inherited
 * by subclasses), pad management, and the running side: states, the bus,
 * the clock and times, events, queries, posted reports and property
 * watches.
 *
 * States: set_state holds the element's state lock for the whole change and
 * walks one transition at a time. The state fields are written under the
 * object lock, which is also the mutex of state_cond, so get_state waits
 * without the state lock and a dump can read states at any time. Messages
 * are posted with no lock of the element held. */
#include "crvruntime-private.h"

#include <string.h>

/* Implements the element base type: class defaults that subclasses may replace, and public calls
   that go through the class. A state change runs from set_state to run_transitions, which has
   change_state make one step and commit_step record it. An asynchronous step is finished later by
   continue_state, or by _crv_element_commit_async and then _crv_element_resume_pending. Pads, bus,
   clock and children are copied or referenced under the object lock and used after it is released,
   since callbacks, signal handlers and messages may take that lock again. */
enum { PAD_ADDED, PAD_REMOVED, NO_MORE_PADS, N_SIGNALS };
static guint signals[N_SIGNALS];

static gpointer parent_class = NULL;
/* Key of the factory stored on an element's GType. It is 0 until crv_element_get_type has run. */
static GQuark factory_quark;

static void crv_element_class_init (CrvElementClass *klass);
static void crv_element_base_class_init (gpointer g_class);
static void crv_element_init (CrvElement *element);
static CrvStateChangeResult element_set_state (CrvElement *element, CrvState state);
static CrvStateChangeResult element_get_state (CrvElement *element, CrvState *state, CrvState *pending,
    CrvClockTime timeout);
static CrvStateChangeResult element_change_state (CrvElement *element, CrvStateChange transition);
static void element_set_bus (CrvElement *element, CrvBus *bus);
static gboolean element_set_clock (CrvElement *element, CrvClock *clock);
static gboolean element_send_event (CrvElement *element, CrvEvent *event);
static gboolean element_query (CrvElement *element, CrvQuery *query);
static gboolean element_post_message (CrvElement *element, CrvMessage *message);

GType
crv_element_get_type (void)
{
  static gsize type = 0;
  if (g_once_init_enter (&type)) {
    static const GTypeInfo info = {
      sizeof (CrvElementClass), crv_element_base_class_init, NULL,
      (GClassInitFunc) crv_element_class_init, NULL, NULL,
      sizeof (CrvElement), 0, (GInstanceInitFunc) crv_element_init, NULL
    };
    /* Set before the once section ends, so whoever has the type also has the quark. */
    factory_quark = g_quark_from_static_string ("crv-element-factory");
    g_once_init_leave (&type, g_type_register_static (CRV_TYPE_OBJECT, "CrvElement", &info,
        G_TYPE_FLAG_ABSTRACT));
  }
  return type;
}

/* Each class starts with copies of its parent's metadata and templates. */
static void
crv_element_base_class_init (gpointer g_class)
{
  CrvElementClass *klass = g_class;
  /* GObject fills a new class with a byte copy of its parent, so this pointer is still the
     parent's. Without a structure of its own, a subclass setting metadata would change its
     parent's. */
  klass->metadata = _crv_metadata_inherit (klass->metadata);
  GList *templates = klass->padtemplates;
  klass->padtemplates = NULL;
  /* Walking backwards and prepending keeps the parent's order without a search for the end at each
     step. The new class takes its own reference to each template. */
  for (GList *l = g_list_last (templates); l; l = l->prev)
    klass->padtemplates = g_list_prepend (klass->padtemplates, g_object_ref (l->data));
  klass->numpadtemplates = (gint) g_list_length (klass->padtemplates);
  /* Type data is not inherited, so a subclass without a factory gets NULL here instead of its
     parent's. */
  klass->elementfactory = g_type_get_qdata (G_TYPE_FROM_CLASS (klass), factory_quark);
}

/* Works before and after the class exists: if peek finds none yet, crv_element_base_class_init
   reads the factory from the type data later. */
void
_crv_element_class_set_factory (GType type, CrvElementFactory *factory)
{
  crv_element_get_type ();
  g_type_set_qdata (type, factory_quark, factory);
  CrvElementClass *klass = g_type_class_peek (type);
  if (klass)
    klass->elementfactory = factory;
}

static void
crv_element_dispose (GObject *object)
{
  CrvElement *element = CRV_ELEMENT (object);
  /* crv_element_remove_pad shortens the list, so the head is read anew each round. Going through
     it also unlinks each pad and emits pad-removed. */
  while (element->pads) {
    CrvPad *pad = element->pads->data;
    crv_element_remove_pad (element, pad);
  }
  CRV_OBJECT_LOCK (element);
  /* Both are cleared under the lock and released outside it. GObject may run dispose more than
     once; a second run finds NULL and releases nothing. */
  CrvBus *bus = element->bus;
  CrvClock *clock = element->clock;
  element->bus = NULL;
  element->clock = NULL;
  CRV_OBJECT_UNLOCK (element);
  if (bus)
    crv_object_unref (bus);
  if (clock)
    crv_object_unref (clock);
  G_OBJECT_CLASS (parent_class)->dispose (object);
}

static void
crv_element_finalize (GObject *object)
{
  CrvElement *element = CRV_ELEMENT (object);
  /* The lock and the condition go only here, as the element can still be used between dispose and
     finalize. */
  g_rec_mutex_clear (&element->state_lock);
  g_cond_clear (&element->state_cond);
  G_OBJECT_CLASS (parent_class)->finalize (object);
}

/* Request pads get the template's name with the first free number, or the
 * name asked for. */
static gchar *
request_pad_name (CrvElement *element, CrvPadTemplate *templ, const gchar *name)
{
  if (name)
    return g_strdup (name);
  /* For the template "sink_%u" the prefix is "sink_" and the suffix is empty; with sink_0 taken,
     the loop returns sink_1. A "%s" template gets a number in the same way. */
  const gchar *pattern = templ->name_template;
  const gchar *percent = strchr (pattern, '%');
  if (!percent)
    return g_strdup (pattern);
  gchar *prefix = g_strndup (pattern, percent - pattern);
  /* Skips the percent sign and one letter, so the conversion in a template must be exactly two
     characters long. */
  const gchar *suffix = percent + 2;
  gchar *candidate = NULL;
  for (guint n = 0;; n++) {
    candidate = g_strdup_printf ("%s%u%s", prefix, n, suffix);
    /* The name is looked up, not reserved; crv_element_add_pad checks it again. */
    CrvPad *existing = crv_element_get_static_pad (element, candidate);
    if (!existing)
      break;
    g_object_unref (existing);
    g_free (candidate);
  }
  g_free (prefix);
  return candidate;
}

/* The pad returned belongs to the element, with no reference for the caller;
   crv_element_request_pad adds that one. */
static CrvPad *
crv_element_default_request_new_pad (CrvElement *element, CrvPadTemplate *templ, const gchar *name,
    const CrvCaps *caps)
{
  (void) caps;
  gchar *pad_name = request_pad_name (element, templ, name);
  CrvPad *pad = crv_pad_new_from_template (templ, pad_name);
  g_free (pad_name);
  if (!crv_element_add_pad (element, pad))
    return NULL; /* the floating pad was sunk and released by add_pad */
  return pad;
}

static void
crv_element_default_release_pad (CrvElement *element, CrvPad *pad)
{
  crv_element_remove_pad (element, pad);
}

/* Sets the defaults for subclasses. provide_clock and state_changed are left unset, which is why
   their callers test for NULL. */
static void
crv_element_class_init (CrvElementClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS (klass);
  parent_class = g_type_class_peek_parent (klass);
  gobject_class->dispose = crv_element_dispose;
  gobject_class->finalize = crv_element_finalize;
  klass->request_new_pad = crv_element_default_request_new_pad;
  klass->release_pad = crv_element_default_release_pad;
  klass->set_state = element_set_state;
  klass->get_state = element_get_state;
  klass->change_state = element_change_state;
  klass->set_bus = element_set_bus;
  klass->set_clock = element_set_clock;
  klass->send_event = element_send_event;
  klass->query = element_query;
  klass->post_message = element_post_message;

  /* With RUN_LAST, a subclass's pad_added runs after the handlers connected in the ordinary way. */
  signals[PAD_ADDED] = g_signal_new ("pad-added", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST,
      G_STRUCT_OFFSET (CrvElementClass, pad_added), NULL, NULL, NULL, G_TYPE_NONE, 1, CRV_TYPE_PAD);
  signals[PAD_REMOVED] = g_signal_new ("pad-removed", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST,
      G_STRUCT_OFFSET (CrvElementClass, pad_removed), NULL, NULL, NULL, G_TYPE_NONE, 1, CRV_TYPE_PAD);
  signals[NO_MORE_PADS] = g_signal_new ("no-more-pads", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST,
      G_STRUCT_OFFSET (CrvElementClass, no_more_pads), NULL, NULL, NULL, G_TYPE_NONE, 0);
}

static void
crv_element_init (CrvElement *element)
{
  g_rec_mutex_init (&element->state_lock);
  g_cond_init (&element->state_cond);
  element->current_state = CRV_STATE_NULL;
  element->target_state = CRV_STATE_NULL;
  /* VOID_PENDING in next_state means that no step is open, in pending_state that no target is left
     to reach. */
  element->next_state = CRV_STATE_VOID_PENDING;
  element->pending_state = CRV_STATE_VOID_PENDING;
  element->last_return = CRV_STATE_CHANGE_SUCCESS;
  element->base_time = 0;
  element->start_time = 0;
}

/* ---- metadata -------------------------------------------------------- */

void
crv_element_class_add_metadata (CrvElementClass *klass, const gchar *key, const gchar *value)
{
  g_return_if_fail (CRV_IS_ELEMENT_CLASS (klass));
  g_return_if_fail (key != NULL && value != NULL);
  crv_structure_set ((CrvStructure *) klass->metadata, key, G_TYPE_STRING, value, NULL);
}

void
crv_element_class_add_static_metadata (CrvElementClass *klass, const gchar *key, const gchar *value)
{
  crv_element_class_add_metadata (klass, key, value);
}

void
crv_element_class_set_metadata (CrvElementClass *klass, const gchar *longname, const gchar *classification,
    const gchar *description, const gchar *author)
{
  g_return_if_fail (CRV_IS_ELEMENT_CLASS (klass));
  g_return_if_fail (longname && classification && description && author);
  /* the four keys lead, in this order, whatever a parent class set */
  CrvStructure *metadata = _crv_metadata_new (longname, classification, description, author, klass->metadata);
  /* Freed only now, because the new structure was built from it. */
  crv_structure_free (klass->metadata);
  klass->metadata = metadata;
}

void
crv_element_class_set_static_metadata (CrvElementClass *klass, const gchar *longname,
    const gchar *classification, const gchar *description, const gchar *author)
{
  crv_element_class_set_metadata (klass, longname, classification, description, author);
}

/* The string stays with the class's metadata, which a later crv_element_class_set_metadata frees. */
const gchar *
crv_element_class_get_metadata (CrvElementClass *klass, const gchar *key)
{
  g_return_val_if_fail (CRV_IS_ELEMENT_CLASS (klass), NULL);
  g_return_val_if_fail (key != NULL, NULL);
  return crv_structure_get_string ((CrvStructure *) klass->metadata, key);
}

/* ---- pad templates --------------------------------------------------- */

void
crv_element_class_add_pad_template (CrvElementClass *klass, CrvPadTemplate *templ)
{
  g_return_if_fail (CRV_IS_ELEMENT_CLASS (klass));
  g_return_if_fail (CRV_IS_PAD_TEMPLATE (templ));
  /* Taken before the search: if templ itself is already in the list, the unref below must not free
     it. */
  g_object_ref_sink (templ);
  for (GList *l = klass->padtemplates; l; l = l->next) {
    CrvPadTemplate *existing = l->data;
    /* A template of the same name is replaced in place, so order and count stay as they are. This
       is how a subclass overrides an inherited template; its parent's list is a separate one. */
    if (strcmp (existing->name_template, templ->name_template) == 0) {
      g_object_unref (existing);
      l->data = templ;
      klass->pad_templ_cookie++;
      return;
    }
  }
  klass->padtemplates = g_list_append (klass->padtemplates, templ);
  klass->numpadtemplates++;
  klass->pad_templ_cookie++;
}

void
crv_element_class_add_static_pad_template_with_gtype (CrvElementClass *klass,
    CrvStaticPadTemplate *static_templ, GType pad_type)
{
  CrvPadTemplate *templ = crv_pad_template_new_from_static_pad_template_with_gtype (static_templ, pad_type);
  if (templ)
    crv_element_class_add_pad_template (klass, templ);
}

void
crv_element_class_add_static_pad_template (CrvElementClass *klass, CrvStaticPadTemplate *static_templ)
{
  crv_element_class_add_static_pad_template_with_gtype (klass, static_templ, G_TYPE_NONE);
}

/* Compares the names as text, so "sink_%u" finds a template and "sink_0" does not find that one.
   The template stays the class's. */
CrvPadTemplate *
crv_element_class_get_pad_template (CrvElementClass *element_class, const gchar *name)
{
  g_return_val_if_fail (CRV_IS_ELEMENT_CLASS (element_class), NULL);
  g_return_val_if_fail (name != NULL, NULL);
  for (GList *l = element_class->padtemplates; l; l = l->next) {
    CrvPadTemplate *templ = l->data;
    if (strcmp (templ->name_template, name) == 0)
      return templ;
  }
  return NULL;
}

/* This is the class's own list, shared by its elements: the caller must neither change nor free
   it. */
GList *
crv_element_class_get_pad_template_list (CrvElementClass *element_class)
{
  g_return_val_if_fail (CRV_IS_ELEMENT_CLASS (element_class), NULL);
  return element_class->padtemplates;
}

CrvPadTemplate *
crv_element_get_pad_template (CrvElement *element, const gchar *name)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element), NULL);
  return crv_element_class_get_pad_template (CRV_ELEMENT_GET_CLASS (element), name);
}

GList *
crv_element_get_pad_template_list (CrvElement *element)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element), NULL);
  return crv_element_class_get_pad_template_list (CRV_ELEMENT_GET_CLASS (element));
}

/* Borrowed, and NULL when no factory was set for the element's exact type. */
CrvElementFactory *
crv_element_get_factory (CrvElement *element)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element), NULL);
  return CRV_ELEMENT_GET_CLASS (element)->elementfactory;
}

/* ---- pads ------------------------------------------------------------ */

/* A refused pad that nobody owns yet would leak. */
static void
release_if_floating (CrvPad *pad)
{
  /* A floating pad has no owner: sinking turns its reference into a plain one, which the unref
     gives back. An owned pad is left alone. */
  if (g_object_is_floating (pad)) {
    g_object_ref_sink (pad);
    g_object_unref (pad);
  }
}

/* Takes over a floating pad even when it is refused, so after FALSE a caller without a reference
   of its own must not touch the pad. */
gboolean
crv_element_add_pad (CrvElement *element, CrvPad *pad)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element), FALSE);
  g_return_val_if_fail (CRV_IS_PAD (pad), FALSE);

  gchar *name = crv_object_get_name (CRV_OBJECT (pad));
  /* Names are unique within an element, as crv_element_get_static_pad finds pads by name. */
  CrvPad *existing = crv_element_get_static_pad (element, name);
  g_free (name);
  if (existing) {
    g_object_unref (existing);
    release_if_floating (pad);
    return FALSE;
  }
  if (!crv_object_set_parent (CRV_OBJECT (pad), CRV_OBJECT (element))) {
    release_if_floating (pad);
    return FALSE;
  }

  /* The lists take no reference. The pad is held through its parent link until
     crv_element_remove_pad unparents it. */
  CRV_OBJECT_LOCK (element);
  switch (pad->direction) {
    case CRV_PAD_SRC:
      element->srcpads = g_list_append (element->srcpads, pad);
      element->numsrcpads++;
      break;
    case CRV_PAD_SINK:
      element->sinkpads = g_list_append (element->sinkpads, pad);
      element->numsinkpads++;
      break;
    /* A pad that is neither source nor sink is counted in pads alone. */
    default:
      break;
  }
  element->pads = g_list_append (element->pads, pad);
  element->numpads++;
  element->pads_cookie++;
  CRV_OBJECT_UNLOCK (element);

  /* Emitted without the object lock, which is not recursive: a handler may well call
     crv_element_get_static_pad, which takes it. */
  g_signal_emit (element, signals[PAD_ADDED], 0, pad);
  return TRUE;
}

gboolean
crv_element_remove_pad (CrvElement *element, CrvPad *pad)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element), FALSE);
  g_return_val_if_fail (CRV_IS_PAD (pad), FALSE);

  CRV_OBJECT_LOCK (element);
  /* Checked before the unlink, so that a pad of another element keeps its link. */
  gboolean owned = g_list_find (element->pads, pad) != NULL;
  CRV_OBJECT_UNLOCK (element);
  if (!owned)
    return FALSE;

  /* Linked pads hold each other: a pad removed while linked would never be
   * freed, nor its peer. */
  CrvPad *peer = crv_pad_get_peer (pad);
  if (peer) {
    if (pad->direction == CRV_PAD_SRC)
      crv_pad_unlink (pad, peer);
    else
      crv_pad_unlink (peer, pad);
    g_object_unref (peer);
  }

  CRV_OBJECT_LOCK (element);
  /* The lock was free during the unlink and another thread may have removed the pad meanwhile;
     without this second look the counts would drop twice. */
  if (!g_list_find (element->pads, pad)) {
    CRV_OBJECT_UNLOCK (element);
    return FALSE;
  }
  switch (pad->direction) {
    case CRV_PAD_SRC:
      element->srcpads = g_list_remove (element->srcpads, pad);
      element->numsrcpads--;
      break;
    case CRV_PAD_SINK:
      element->sinkpads = g_list_remove (element->sinkpads, pad);
      element->numsinkpads--;
      break;
    default:
      break;
  }
  element->pads = g_list_remove (element->pads, pad);
  element->numpads--;
  element->pads_cookie++;
  CRV_OBJECT_UNLOCK (element);

  /* The unparent may drop the last reference, so this one keeps the pad valid until the end. */
  g_object_ref (pad);
  g_signal_emit (element, signals[PAD_REMOVED], 0, pad);
  crv_object_unparent (CRV_OBJECT (pad));
  g_object_unref (pad);
  return TRUE;
}

void
crv_element_no_more_pads (CrvElement *element)
{
  g_return_if_fail (CRV_IS_ELEMENT (element));
  g_signal_emit (element, signals[NO_MORE_PADS], 0);
}

/* The reference is taken under the lock, so the pad cannot go before the caller has it. The caller
   releases it. */
CrvPad *
crv_element_get_static_pad (CrvElement *element, const gchar *name)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element), NULL);
  g_return_val_if_fail (name != NULL, NULL);
  CrvPad *found = NULL;
  CRV_OBJECT_LOCK (element);
  for (GList *l = element->pads; l && !found; l = l->next)
    if (g_strcmp0 (CRV_OBJECT_NAME (l->data), name) == 0)
      found = g_object_ref (l->data);
  CRV_OBJECT_UNLOCK (element);
  return found;
}

/* The caller gets a reference besides the element's hold on the pad. A class's request_new_pad
   must therefore return a pad that the element keeps, without handing over a reference. */
CrvPad *
crv_element_request_pad (CrvElement *element, CrvPadTemplate *templ, const gchar *name, const CrvCaps *caps)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element), NULL);
  g_return_val_if_fail (CRV_IS_PAD_TEMPLATE (templ), NULL);
  if (templ->presence != CRV_PAD_REQUEST)
    return NULL;
  CrvElementClass *klass = CRV_ELEMENT_GET_CLASS (element);
  if (!klass->request_new_pad)
    return NULL;
  CrvPad *pad = klass->request_new_pad (element, templ, name, caps);
  return pad ? g_object_ref (pad) : NULL;
}

/* A template name matches when it is equal, or when its "%u", "%d" or
 * "%s" stands for the rest of the name. */
static gboolean
template_matches (const gchar *name_template, const gchar *name)
{
  /* With "sink_%u" and "sink_12" the prefix is 5 long, the rest is "12" and the suffix is empty,
     so two digits are checked and the name matches. For "sink_" the rest is empty, which fails. */
  const gchar *percent = strchr (name_template, '%');
  if (!percent)
    return strcmp (name_template, name) == 0;
  gsize prefix = percent - name_template;
  if (strncmp (name_template, name, prefix) != 0)
    return FALSE;
  const gchar *rest = name + prefix;
  const gchar *suffix = percent + 2;
  gsize rest_len = strlen (rest), suffix_len = strlen (suffix);
  /* The conversion has to stand for at least one character. What follows it in the template is
     compared as plain text. */
  if (rest_len <= suffix_len || strcmp (rest + rest_len - suffix_len, suffix) != 0)
    return FALSE;
  if (percent[1] == 's')
    return TRUE;
  /* Digits are allowed for both "%u" and "%d", a minus in first place for "%d" alone, as in "-3". */
  for (gsize i = 0; i < rest_len - suffix_len; i++)
    if (!g_ascii_isdigit (rest[i]) && !(percent[1] == 'd' && i == 0 && rest[i] == '-'))
      return FALSE;
  return TRUE;
}

CrvPad *
crv_element_request_pad_simple (CrvElement *element, const gchar *name)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element), NULL);
  g_return_val_if_fail (name != NULL, NULL);
  for (GList *l = crv_element_get_pad_template_list (element); l; l = l->next) {
    CrvPadTemplate *templ = l->data;
    if (templ->presence != CRV_PAD_REQUEST)
      continue;
    /* The template's own name, such as "sink_%u", leaves the choice of the pad's name to the
       element. A name like "sink_3" fails this test, matches below and is passed on as it is. */
    if (strcmp (templ->name_template, name) == 0)
      return crv_element_request_pad (element, templ, NULL, NULL);
    if (template_matches (templ->name_template, name))
      return crv_element_request_pad (element, templ, name, NULL);
  }
  return NULL;
}

/* Does not drop the reference that crv_element_request_pad gave; the caller still has to release
   it. */
void
crv_element_release_request_pad (CrvElement *element, CrvPad *pad)
{
  g_return_if_fail (CRV_IS_ELEMENT (element));
  g_return_if_fail (CRV_IS_PAD (pad));
  CrvElementClass *klass = CRV_ELEMENT_GET_CLASS (element);
  if (klass->release_pad)
    klass->release_pad (element, pad);
}

static gboolean
caps_fit (CrvCaps *mine, CrvPad *other, const CrvCaps *filter)
{
  CrvCaps *theirs = crv_pad_get_pad_template_caps (other);
  gboolean fit = crv_caps_can_intersect (mine, theirs);
  if (fit && filter)
    fit = crv_caps_can_intersect (mine, (CrvCaps *) filter);
  crv_caps_unref (theirs);
  return fit;
}

/* Looks for a partner for pad, first among the element's unlinked pads, then by requesting a new
   one. A pad found either way comes with a reference for the caller. */
CrvPad *
crv_element_get_compatible_pad (CrvElement *element, CrvPad *pad, const CrvCaps *caps)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element), NULL);
  g_return_val_if_fail (CRV_IS_PAD (pad), NULL);
  CrvPadDirection wanted = pad->direction == CRV_PAD_SRC ? CRV_PAD_SINK : CRV_PAD_SRC;

  CrvPad *found = NULL;
  CRV_OBJECT_LOCK (element);
  /* The list is copied with references, since the link and caps calls below run without the
     element's lock while other threads may add or remove pads. */
  GList *pads = g_list_copy_deep (element->pads, (GCopyFunc) g_object_ref, NULL);
  CRV_OBJECT_UNLOCK (element);
  for (GList *l = pads; l && !found; l = l->next) {
    CrvPad *candidate = l->data;
    if (candidate->direction != wanted || crv_pad_is_linked (candidate))
      continue;
    CrvCaps *mine = crv_pad_get_pad_template_caps (candidate);
    if (caps_fit (mine, pad, caps))
      found = g_object_ref (candidate);
    crv_caps_unref (mine);
  }
  g_list_free_full (pads, g_object_unref);
  if (found)
    return found;

  for (GList *l = crv_element_get_pad_template_list (element); l; l = l->next) {
    CrvPadTemplate *templ = l->data;
    if (templ->direction != wanted || templ->presence != CRV_PAD_REQUEST)
      continue;
    /* The first template that fits decides: if its request gives NULL, no other is tried. */
    if (caps_fit (templ->caps, pad, caps))
      return crv_element_request_pad (element, templ, NULL, caps);
  }
  return NULL;
}

/* Walks a referenced copy, so func may add or remove pads; those added meanwhile are not visited.
   The first FALSE ends the walk, and an empty list gives TRUE. */
static gboolean
foreach_in (CrvElement *element, GList **list, CrvElementForeachPadFunc func, gpointer user_data)
{
  CRV_OBJECT_LOCK (element);
  /* list points at the element's field, so that the head is read under the lock and not by the
     caller before it. */
  GList *pads = g_list_copy_deep (*list, (GCopyFunc) g_object_ref, NULL);
  CRV_OBJECT_UNLOCK (element);
  gboolean all = TRUE;
  for (GList *l = pads; l && all; l = l->next)
    all = func (element, l->data, user_data);
  g_list_free_full (pads, g_object_unref);
  return all;
}

gboolean
crv_element_foreach_pad (CrvElement *element, CrvElementForeachPadFunc func, gpointer user_data)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element) && func, FALSE);
  return foreach_in (element, &element->pads, func, user_data);
}

gboolean
crv_element_foreach_src_pad (CrvElement *element, CrvElementForeachPadFunc func, gpointer user_data)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element) && func, FALSE);
  return foreach_in (element, &element->srcpads, func, user_data);
}

gboolean
crv_element_foreach_sink_pad (CrvElement *element, CrvElementForeachPadFunc func, gpointer user_data)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element) && func, FALSE);
  return foreach_in (element, &element->sinkpads, func, user_data);
}

/* ---- state fields ---------------------------------------------------------- */

static void
post_state_changed (CrvElement *element, CrvState old, CrvState current, CrvState pending)
{
  CrvElementClass *klass = CRV_ELEMENT_GET_CLASS (element);
  crv_element_post_message (element,
      crv_message_new_state_changed (CRV_OBJECT (element), old, current, pending));
  /* After the message, so that what the class posts in turn follows it. */
  if (klass->state_changed)
    klass->state_changed (element, old, current, pending);
}

/* Records that one step reached next; returns TRUE when that was the
 * target. */
static gboolean
commit_step (CrvElement *element, CrvState next, CrvStateChangeResult ret)
{
  CRV_OBJECT_LOCK (element);
  /* From NULL with PAUSED pending, the step to READY keeps the target and posts NULL, READY,
     PAUSED. The step to PAUSED then reaches it, clears both fields and posts READY, PAUSED,
     VOID_PENDING. */
  CrvState old = element->current_state;
  CrvState target = element->pending_state;
  element->current_state = next;
  gboolean reached = next == target || target == CRV_STATE_VOID_PENDING;
  if (reached) {
    element->pending_state = CRV_STATE_VOID_PENDING;
    element->next_state = CRV_STATE_VOID_PENDING;
    element->last_return = ret;
  } else {
    /* last_return is left alone. After an asynchronous step it stays ASYNC, with a target but no
       open step, which is what _crv_element_resume_pending looks for. */
    element->next_state = CRV_STATE_VOID_PENDING;
  }
  g_cond_broadcast (&element->state_cond);
  CRV_OBJECT_UNLOCK (element);
  post_state_changed (element, old, next, reached ? CRV_STATE_VOID_PENDING : target);
  return reached;
}

/* The caller holds the object lock. current_state stays at the last state reached, and the
   broadcast wakes threads in element_get_state, which return the failure. */
void
_crv_element_fail_pending_locked (CrvElement *element)
{
  element->pending_state = CRV_STATE_VOID_PENDING;
  element->next_state = CRV_STATE_VOID_PENDING;
  element->last_return = CRV_STATE_CHANGE_FAILURE;
  g_cond_broadcast (&element->state_cond);
}

static void
record_failure (CrvElement *element)
{
  CRV_OBJECT_LOCK (element);
  /* The element stays where it got to, so that becomes its target again. */
  element->target_state = element->current_state;
  _crv_element_fail_pending_locked (element);
  CRV_OBJECT_UNLOCK (element);
}

/* Walks from the current state to the pending one; the state lock is
 * held. */
static CrvStateChangeResult
run_transitions (CrvElement *element)
{
  gboolean no_preroll = FALSE;
  for (;;) {
    CRV_OBJECT_LOCK (element);
    CrvState current = element->current_state;
    CrvState target = element->pending_state;
    /* A change to the state the element is already in ends here, with no step made and no message
       posted. */
    if (target == CRV_STATE_VOID_PENDING || current == target) {
      element->pending_state = CRV_STATE_VOID_PENDING;
      element->last_return = no_preroll ? CRV_STATE_CHANGE_NO_PREROLL : CRV_STATE_CHANGE_SUCCESS;
      g_cond_broadcast (&element->state_cond);
      CRV_OBJECT_UNLOCK (element);
      return element->last_return;
    }
    /* Steps go between neighbours: NULL to PAUSED is made as NULL to READY and READY to PAUSED,
       and the way down takes the same states in reverse. */
    CrvState next = current < target ? current + 1 : current - 1;
    element->next_state = next;
    /* Released before the class is called, as its change_state may take this lock to walk pads or
       post messages. The state lock keeps a set_state from another thread out meanwhile. */
    CRV_OBJECT_UNLOCK (element);

    CrvStateChangeResult ret = crv_element_change_state (element, CRV_STATE_TRANSITION (current, next));
    switch (ret) {
      case CRV_STATE_CHANGE_FAILURE:
        CRV_INFO_OBJECT (element, "%s failed", crv_state_change_get_name (CRV_STATE_TRANSITION (current, next)));
        record_failure (element);
        return CRV_STATE_CHANGE_FAILURE;
      case CRV_STATE_CHANGE_ASYNC:
        CRV_OBJECT_LOCK (element);
        /* An error may have failed the change meanwhile (nothing pending, a
         * failure recorded): the caller sees the step go asynchronous, as it
         * did, and get_state the failure; */
        if (element->pending_state == CRV_STATE_VOID_PENDING && element->last_return == CRV_STATE_CHANGE_FAILURE) {
          element->target_state = element->current_state;
          CRV_OBJECT_UNLOCK (element);
          return CRV_STATE_CHANGE_ASYNC;
        }
        /* or a streaming thread may have committed the step. */
        if (element->next_state == next && element->current_state == current)
          element->last_return = CRV_STATE_CHANGE_ASYNC;
        /* If the step is no longer open and last_return is not ASYNC, the loop goes round, reads
           the states afresh and takes whatever step is left. */
        gboolean still_async = element->last_return == CRV_STATE_CHANGE_ASYNC;
        CRV_OBJECT_UNLOCK (element);
        if (still_async)
          return CRV_STATE_CHANGE_ASYNC;
        continue;
      case CRV_STATE_CHANGE_NO_PREROLL:
        /* Remembered for the rest of the walk, so the caller gets NO_PREROLL even when a later
           step ends in SUCCESS. */
        no_preroll = TRUE;
        /* fall through */
      default:
        /* Only the step that reaches the target ends the walk; the results of steps before it are
           not returned. */
        if (commit_step (element, next, ret))
          return no_preroll ? CRV_STATE_CHANGE_NO_PREROLL : ret;
        break;
    }
  }
}

static CrvStateChangeResult
element_set_state (CrvElement *element, CrvState state)
{
  CRV_STATE_LOCK (element);
  CRV_OBJECT_LOCK (element);
  element->target_state = state;
  element->state_cookie++;
  if (element->pending_state != CRV_STATE_VOID_PENDING && element->last_return == CRV_STATE_CHANGE_ASYNC
      && element->next_state != CRV_STATE_VOID_PENDING) {
    CrvState current = element->current_state, next = element->next_state;
    gboolean upward = next > current;
    /* Say READY to PAUSED is open. A target of PAUSED or above just replaces pending_state. For
       READY or NULL, current_state is set to PAUSED, so that the walk starts with PAUSED to READY
       and the class undoes what the open step set up; from READY, a target of READY would run no
       step at all. */
    if ((upward && state >= next) || (!upward && state <= next)) {
      /* The asynchronous step goes on and then towards the new target. */
      element->pending_state = state;
      CRV_OBJECT_UNLOCK (element);
      CRV_STATE_UNLOCK (element);
      return CRV_STATE_CHANGE_ASYNC;
    }
    /* Turning back: take the step as made, then walk down from there. */
    element->current_state = next;
  }
  element->pending_state = state;
  element->next_state = CRV_STATE_VOID_PENDING;
  /* Clears an earlier ASYNC or failure; otherwise _crv_element_commit_async could take a step of
     this walk for an open asynchronous one. */
  element->last_return = CRV_STATE_CHANGE_SUCCESS;
  CRV_OBJECT_UNLOCK (element);
  CrvStateChangeResult ret = run_transitions (element);
  CRV_STATE_UNLOCK (element);
  return ret;
}

CrvStateChangeResult
crv_element_set_state (CrvElement *element, CrvState state)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element), CRV_STATE_CHANGE_FAILURE);
  return CRV_ELEMENT_GET_CLASS (element)->set_state (element, state);
}

/* Makes a single step through the class, between two tracer hooks, of which the second sees the
   result. The state fields are left to run_transitions, so calling this directly does not move
   current_state. */
CrvStateChangeResult
crv_element_change_state (CrvElement *element, CrvStateChange transition)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element), CRV_STATE_CHANGE_FAILURE);
  CrvTracerHookArgs args = { .element = element, .transition = transition };
  _crv_tracers_call (CRV_TRACER_HOOK_ELEMENT_CHANGE_STATE_PRE, &args);
  args.state_result = CRV_ELEMENT_GET_CLASS (element)->change_state (element, transition);
  _crv_tracers_call (CRV_TRACER_HOOK_ELEMENT_CHANGE_STATE_POST, &args);
  return args.state_result;
}

/* Ends an open asynchronous step with ret and walks on to the pending target. run_transitions
   needs the state lock and it is not taken here, so the caller must hold it. With no step open,
   nothing changes and SUCCESS is returned. */
CrvStateChangeResult
crv_element_continue_state (CrvElement *element, CrvStateChangeResult ret)
{
  CRV_OBJECT_LOCK (element);
  CrvState next = element->next_state;
  /* Both conditions mark an open step. commit_step clears next_state, so a later call does not
     finish the same step again. */
  gboolean waiting = element->last_return == CRV_STATE_CHANGE_ASYNC && next != CRV_STATE_VOID_PENDING;
  CRV_OBJECT_UNLOCK (element);
  if (!waiting)
    return CRV_STATE_CHANGE_SUCCESS;
  if (ret == CRV_STATE_CHANGE_FAILURE) {
    record_failure (element);
    return ret;
  }
  if (commit_step (element, next, ret))
    return ret;
  return run_transitions (element);
}

/* Records the open step as made, without the state lock, so it does not wait for a set_state in
   progress. It does not walk on: remaining steps are left to _crv_element_resume_pending. */
void
_crv_element_commit_async (CrvElement *element)
{
  CRV_OBJECT_LOCK (element);
  CrvState next = element->next_state;
  gboolean waiting = element->last_return == CRV_STATE_CHANGE_ASYNC && next != CRV_STATE_VOID_PENDING;
  CRV_OBJECT_UNLOCK (element);
  if (waiting)
    commit_step (element, next, CRV_STATE_CHANGE_SUCCESS);
}

/* Walks on after _crv_element_commit_async. If NULL to READY was committed with PAUSED pending,
   this makes the step READY to PAUSED. It waits for the state lock, and the result can be read
   with crv_element_get_state. */
void
_crv_element_resume_pending (CrvElement *element)
{
  CRV_STATE_LOCK (element);
  CRV_OBJECT_LOCK (element);
  /* All three are needed: an open step has next_state set and is left to whoever finishes it,
     while a change that has ended has no target. */
  gboolean resume = element->last_return == CRV_STATE_CHANGE_ASYNC
      && element->pending_state != CRV_STATE_VOID_PENDING && element->next_state == CRV_STATE_VOID_PENDING;
  CRV_OBJECT_UNLOCK (element);
  if (resume)
    run_transitions (element);
  CRV_STATE_UNLOCK (element);
}

/* Fails a change under way without undoing any step. With nothing pending, the last result is
   kept. */
void
crv_element_abort_state (CrvElement *element)
{
  CRV_OBJECT_LOCK (element);
  if (element->pending_state != CRV_STATE_VOID_PENDING)
    _crv_element_fail_pending_locked (element);
  CRV_OBJECT_UNLOCK (element);
}

static CrvStateChangeResult
element_get_state (CrvElement *element, CrvState *state, CrvState *pending, CrvClockTime timeout)
{
  /* The timeout is in nanoseconds and the monotonic clock in microseconds, so 2000000 puts the
     deadline 2000 ahead. It is fixed once, so waking early does not lengthen the wait. */
  gint64 end_time = timeout == CRV_CLOCK_TIME_NONE ? 0 : g_get_monotonic_time () + (gint64) (timeout / 1000);
  CRV_OBJECT_LOCK (element);
  CrvStateChangeResult ret = element->last_return;
  /* commit_step broadcasts after each step, also one short of the target. Then last_return is
     still ASYNC with a target pending, and the wait goes on. A timeout of 0 only looks. */
  while (element->last_return == CRV_STATE_CHANGE_ASYNC && element->pending_state != CRV_STATE_VOID_PENDING) {
    if (timeout == 0)
      break;
    if (timeout == CRV_CLOCK_TIME_NONE)
      g_cond_wait (&element->state_cond, CRV_OBJECT_GET_LOCK (element));
    else if (!g_cond_wait_until (&element->state_cond, CRV_OBJECT_GET_LOCK (element), end_time))
      break;
  }
  /* Read again, since waiting gives up the object lock. After a timeout it is still ASYNC, and
     state and pending tell how far the change has come. */
  ret = element->last_return;
  if (ret == CRV_STATE_CHANGE_ASYNC && element->pending_state == CRV_STATE_VOID_PENDING)
    ret = CRV_STATE_CHANGE_SUCCESS;
  if (state)
    *state = element->current_state;
  if (pending)
    *pending = element->pending_state;
  CRV_OBJECT_UNLOCK (element);
  return ret;
}

CrvStateChangeResult
crv_element_get_state (CrvElement *element, CrvState *state, CrvState *pending, CrvClockTime timeout)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element), CRV_STATE_CHANGE_FAILURE);
  return CRV_ELEMENT_GET_CLASS (element)->get_state (element, state, pending, timeout);
}

/* Returns whether the flag changed, not whether the state is now locked: locking twice gives TRUE,
   then FALSE. */
gboolean
crv_element_set_locked_state (CrvElement *element, gboolean locked_state)
{
  CRV_OBJECT_LOCK (element);
  gboolean old = CRV_OBJECT_FLAG_IS_SET (element, CRV_ELEMENT_FLAG_LOCKED_STATE);
  if (locked_state)
    CRV_OBJECT_FLAG_SET (element, CRV_ELEMENT_FLAG_LOCKED_STATE);
  else
    CRV_OBJECT_FLAG_UNSET (element, CRV_ELEMENT_FLAG_LOCKED_STATE);
  CRV_OBJECT_UNLOCK (element);
  return old != locked_state;
}

gboolean
crv_element_is_locked_state (CrvElement *element)
{
  CRV_OBJECT_LOCK (element);
  gboolean locked = CRV_OBJECT_FLAG_IS_SET (element, CRV_ELEMENT_FLAG_LOCKED_STATE);
  CRV_OBJECT_UNLOCK (element);
  return locked;
}

/* Follows the parent's target while it is changing and its current state otherwise, so an element
   added during a change goes where the parent is heading. Without a parent that is an element, it
   returns FALSE. */
gboolean
crv_element_sync_state_with_parent (CrvElement *element)
{
  CrvObject *parent = crv_object_get_parent (CRV_OBJECT (element));
  if (parent == NULL || !CRV_IS_ELEMENT (parent)) {
    if (parent)
      g_object_unref (parent);
    return FALSE;
  }
  CRV_OBJECT_LOCK (parent);
  CrvState target = CRV_ELEMENT (parent)->pending_state != CRV_STATE_VOID_PENDING
      ? CRV_ELEMENT (parent)->pending_state : CRV_ELEMENT (parent)->current_state;
  CRV_OBJECT_UNLOCK (parent);
  g_object_unref (parent);
  /* ASYNC and NO_PREROLL count as success too. */
  return crv_element_set_state (element, target) != CRV_STATE_CHANGE_FAILURE;
}

/* The default step of an element: its pads are active from PAUSED on. */
typedef struct {
  gboolean active;
  /* Stays TRUE only if each pad took the change. */
  gboolean ok;
} Activation;

static gboolean
activate_pad (CrvElement *element, CrvPad *pad, gpointer user_data)
{
  (void) element;
  Activation *activation = user_data;
  /* A failing pad does not end the walk: the others are still set, and ok keeps the failure for
     element_change_state. */
  activation->ok &= crv_pad_set_active (pad, activation->active);
  return TRUE;
}

static CrvStateChangeResult
element_change_state (CrvElement *element, CrvStateChange transition)
{
  Activation activation = { TRUE, TRUE };
  switch (transition) {
    case CRV_STATE_CHANGE_READY_TO_PAUSED:
      crv_element_foreach_pad (element, activate_pad, &activation);
      break;
    case CRV_STATE_CHANGE_PAUSED_TO_READY:
    /* Both steps down deactivate, so a pad made active while the element was in READY is still
       reached on the way to NULL. */
    case CRV_STATE_CHANGE_READY_TO_NULL:
      activation.active = FALSE;
      crv_element_foreach_pad (element, activate_pad, &activation);
      break;
    default:
      break;
  }
  return activation.ok ? CRV_STATE_CHANGE_SUCCESS : CRV_STATE_CHANGE_FAILURE;
}

/* Looks at the element first and then, for a bin, at everything below it until one is found
   changing. Each element's lock is released before its children are visited, so no two are held
   here at once. */
gboolean
_crv_element_tree_is_async (CrvElement *element)
{
  CRV_OBJECT_LOCK (element);
  gboolean async = element->last_return == CRV_STATE_CHANGE_ASYNC && element->pending_state != CRV_STATE_VOID_PENDING;
  GList *children = CRV_IS_BIN (element) ? g_list_copy_deep (CRV_BIN (element)->children, (GCopyFunc) g_object_ref, NULL) : NULL;
  CRV_OBJECT_UNLOCK (element);
  for (GList *l = children; l && !async; l = l->next)
    async = _crv_element_tree_is_async (l->data);
  g_list_free_full (children, g_object_unref);
  return async;
}

/* A bin comes before its children, and its child list is fetched after func has run on it. */
void
_crv_element_foreach_recursive (CrvElement *element, void (*func) (CrvElement *element, gpointer data), gpointer data)
{
  func (element, data);
  if (!CRV_IS_BIN (element))
    return;
  GList *children = crv_bin_list_children (CRV_BIN (element));
  for (GList *l = children; l; l = l->next)
    _crv_element_foreach_recursive (l->data, func, data);
  g_list_free_full (children, crv_object_unref);
}

/* ---- bus ------------------------------------------------------------------- */

CrvBus *
crv_element_get_bus (CrvElement *element)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element), NULL);
  CRV_OBJECT_LOCK (element);
  CrvBus *bus = element->bus ? crv_object_ref (element->bus) : NULL;
  CRV_OBJECT_UNLOCK (element);
  return bus;
}

/* NULL takes the bus away, after which element_post_message drops its messages. */
static void
element_set_bus (CrvElement *element, CrvBus *bus)
{
  CRV_OBJECT_LOCK (element);
  crv_object_replace ((CrvObject **) &element->bus, (CrvObject *) bus);
  CRV_OBJECT_UNLOCK (element);
}

void
crv_element_set_bus (CrvElement *element, CrvBus *bus)
{
  g_return_if_fail (CRV_IS_ELEMENT (element));
  CRV_ELEMENT_GET_CLASS (element)->set_bus (element, bus);
}

/* Takes over the message in either case. The reference to the bus keeps it alive if the element's
   bus is replaced during the post. */
static gboolean
element_post_message (CrvElement *element, CrvMessage *message)
{
  CrvBus *bus = crv_element_get_bus (element);
  if (bus == NULL) {
    crv_message_unref (message);
    return FALSE;
  }
  gboolean ok = crv_bus_post (bus, message);
  crv_object_unref (bus);
  return ok;
}

/* The message passes to the class's post_message, so the caller must not use it afterwards. */
gboolean
crv_element_post_message (CrvElement *element, CrvMessage *message)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element) && message != NULL, FALSE);
  /* The message may hold the last reference: the hook after it still
   * needs the element. */
  g_object_ref (element);
  CrvTracerHookArgs args = { .element = element, .message = message };
  _crv_tracers_call (CRV_TRACER_HOOK_ELEMENT_POST_MESSAGE_PRE, &args);
  args.result = CRV_ELEMENT_GET_CLASS (element)->post_message (element, message);
  _crv_tracers_call (CRV_TRACER_HOOK_ELEMENT_POST_MESSAGE_POST, &args);
  g_object_unref (element);
  return args.result;
}

/* ---- clock and times --------------------------------------------------------- */

static gboolean
element_set_clock (CrvElement *element, CrvClock *clock)
{
  CRV_OBJECT_LOCK (element);
  crv_object_replace ((CrvObject **) &element->clock, (CrvObject *) clock);
  CRV_OBJECT_UNLOCK (element);
  /* This default takes whatever clock it is given, NULL included; a subclass may return FALSE to
     refuse one. */
  return TRUE;
}

gboolean
crv_element_set_clock (CrvElement *element, CrvClock *clock)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element), FALSE);
  return CRV_ELEMENT_GET_CLASS (element)->set_clock (element, clock);
}

CrvClock *
crv_element_get_clock (CrvElement *element)
{
  CRV_OBJECT_LOCK (element);
  CrvClock *clock = element->clock ? crv_object_ref (element->clock) : NULL;
  CRV_OBJECT_UNLOCK (element);
  return clock;
}

/* Only asks the class; the clock is not set on the element. */
CrvClock *
crv_element_provide_clock (CrvElement *element)
{
  CrvElementClass *klass = CRV_ELEMENT_GET_CLASS (element);
  return klass->provide_clock ? klass->provide_clock (element) : NULL;
}

/* Passed down through bins, so that a whole tree counts from the same base time. The element's
   lock is released before its children are visited. */
void
crv_element_set_base_time (CrvElement *element, CrvClockTime time)
{
  CRV_OBJECT_LOCK (element);
  /* Stored as a signed value; crv_element_get_base_time casts it back to the same unsigned one. */
  element->base_time = (CrvClockTimeDiff) time;
  CRV_OBJECT_UNLOCK (element);
  if (CRV_IS_BIN (element)) {
    GList *children = crv_bin_list_children (CRV_BIN (element));
    for (GList *l = children; l; l = l->next)
      crv_element_set_base_time (l->data, time);
    g_list_free_full (children, crv_object_unref);
  }
}

CrvClockTime
crv_element_get_base_time (CrvElement *element)
{
  CRV_OBJECT_LOCK (element);
  CrvClockTime time = (CrvClockTime) element->base_time;
  CRV_OBJECT_UNLOCK (element);
  return time;
}

/* Unlike the base time, this is not passed on to a bin's children. */
void
crv_element_set_start_time (CrvElement *element, CrvClockTime time)
{
  CRV_OBJECT_LOCK (element);
  element->start_time = time;
  CRV_OBJECT_UNLOCK (element);
}

CrvClockTime
crv_element_get_start_time (CrvElement *element)
{
  CRV_OBJECT_LOCK (element);
  CrvClockTime time = element->start_time;
  CRV_OBJECT_UNLOCK (element);
  return time;
}

CrvClockTime
crv_element_get_current_running_time (CrvElement *element)
{
  CrvClock *clock = crv_element_get_clock (element);
  if (clock == NULL)
    return CRV_CLOCK_TIME_NONE;
  CrvClockTime now = crv_clock_get_time (clock);
  crv_object_unref (clock);
  CrvClockTime base = crv_element_get_base_time (element);
  /* The times are unsigned, so with now 5 and base 8 the difference would wrap to a huge number; 0
     is returned instead. With now 8 and base 5 it is 3. */
  return now >= base ? now - base : 0;
}

/* ---- events and queries ------------------------------------------------------ */

static CrvPad *
first_pad (CrvElement *element, CrvPadDirection direction)
{
  CRV_OBJECT_LOCK (element);
  /* Pads are appended, so the head is the oldest one of that direction still on the element. */
  GList *pads = direction == CRV_PAD_SRC ? element->srcpads : element->sinkpads;
  CrvPad *pad = pads ? g_object_ref (pads->data) : NULL;
  CRV_OBJECT_UNLOCK (element);
  return pad;
}

/* Upstream events go out of a sink pad, downstream ones out of a source
 * pad. */
static gboolean
element_send_event (CrvElement *element, CrvEvent *event)
{
  CrvPad *pad = first_pad (element, crv_event_is_upstream (event) ? CRV_PAD_SINK : CRV_PAD_SRC);
  if (pad == NULL) {
    /* The event was handed over by the caller, so it must be released here when there is no pad to
       push it to. */
    crv_event_unref (event);
    return FALSE;
  }
  gboolean ok = crv_pad_push_event (pad, event);
  g_object_unref (pad);
  return ok;
}

gboolean
crv_element_send_event (CrvElement *element, CrvEvent *event)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element) && event != NULL, FALSE);
  return CRV_ELEMENT_GET_CLASS (element)->send_event (element, event);
}

gboolean
crv_element_seek (CrvElement *element, gdouble rate, CrvFormat format, CrvSeekFlags flags,
    CrvSeekType start_type, gint64 start, CrvSeekType stop_type, gint64 stop)
{
  CrvEvent *event = crv_event_new_seek (rate, format, flags, start_type, start, stop_type, stop);
  /* If no event could be made from the arguments, nothing is sent and the result is FALSE. */
  return event && crv_element_send_event (element, event);
}

gboolean
crv_element_seek_simple (CrvElement *element, CrvFormat format, CrvSeekFlags seek_flags, gint64 seek_pos)
{
  return crv_element_seek (element, 1.0, format, seek_flags, CRV_SEEK_TYPE_SET, seek_pos, CRV_SEEK_TYPE_NONE, -1);
}

/* Asks upstream through a sink pad, else downstream through a source pad. */
static gboolean
element_query (CrvElement *element, CrvQuery *query)
{
  CrvPad *pad = first_pad (element, CRV_PAD_SINK);
  if (pad == NULL)
    pad = first_pad (element, CRV_PAD_SRC);
  if (pad == NULL)
    return FALSE;
  /* The question goes to the pad linked to this one, not to the element's own pad. The query stays
     the caller's, who reads the answer from it. */
  gboolean ok = crv_pad_peer_query (pad, query);
  g_object_unref (pad);
  return ok;
}

gboolean
crv_element_query (CrvElement *element, CrvQuery *query)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element) && query != NULL, FALSE);
  return CRV_ELEMENT_GET_CLASS (element)->query (element, query);
}

typedef void (*QueryParseValue) (CrvQuery *query, CrvFormat *format, gint64 *value);

/* Position and duration are asked the same way; only the query differs. */
static gboolean
element_query_value (CrvElement *element, CrvQuery *query, QueryParseValue parse, gint64 *value)
{
  /* The query is released here whether or not it was answered, so callers can pass a new one
     directly. value is written only after an answer. */
  gboolean ok = crv_element_query (element, query);
  if (ok)
    parse (query, NULL, value);
  crv_query_unref (query);
  return ok;
}

gboolean
crv_element_query_position (CrvElement *element, CrvFormat format, gint64 *cur)
{
  return element_query_value (element, crv_query_new_position (format), crv_query_parse_position, cur);
}

/* An unknown duration (-1) is no answer. */
gboolean
crv_element_query_duration (CrvElement *element, CrvFormat format, gint64 *duration)
{
  gboolean ok = element_query_value (element, crv_query_new_duration (format), crv_query_parse_duration, duration);
  /* ok comes first, as a failed query leaves *duration unwritten. With a NULL pointer the value
     cannot be checked, and TRUE just means that the query was answered. */
  return ok && (duration == NULL || *duration != -1);
}

/* ---- property watches -------------------------------------------------------- */

typedef struct {
  CrvElement *element; /* borrowed: the watch lives as long as its handler */
  /* When TRUE, the message carries the value as it is when the notification arrives. */
  gboolean include_value;
} PropertyWatch;

static void
post_property (PropertyWatch *watch, GObject *object, GParamSpec *pspec)
{
  GValue *value = NULL;
  /* A property that cannot be read is still reported by name, with a NULL value. */
  if (watch->include_value && (pspec->flags & G_PARAM_READABLE)) {
    value = g_new0 (GValue, 1);
    /* Set up with the property's own type, so no conversion is needed. */
    g_value_init (value, pspec->value_type);
    g_object_get_property (object, pspec->name, value);
  }
  /* The message names the object that changed as its source but goes out through the watched
     element, which for a deep watch can be another one. */
  crv_element_post_message (watch->element,
      crv_message_new_property_notify (CRV_OBJECT (object), pspec->name, value));
}

static void
on_deep_notify (CrvObject *object, CrvObject *orig, GParamSpec *pspec, PropertyWatch *watch)
{
  (void) object;
  /* orig is the object whose property changed, so the value is read from it and not from the
     object that got the signal. */
  post_property (watch, G_OBJECT (orig), pspec);
}

static void
on_notify (GObject *object, GParamSpec *pspec, PropertyWatch *watch)
{
  post_property (watch, object, pspec);
}

/* GObject calls this when the handler is disconnected or its element goes, so the watch needs no
   other release. */
static void
property_watch_free (gpointer data, GClosure *closure)
{
  (void) closure;
  g_free (data);
}

static gulong
add_watch (CrvElement *element, const gchar *signal, GCallback callback, const gchar *property_name,
    gboolean include_value)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element), 0);
  PropertyWatch *watch = g_new0 (PropertyWatch, 1);
  watch->element = element;
  watch->include_value = include_value;
  /* The part after the colons is the signal's detail: "notify::volume" would fire for that
     property alone, plain "notify" for each one. */
  gchar *detailed = property_name ? g_strdup_printf ("%s::%s", signal, property_name) : g_strdup (signal);
  gulong id = g_signal_connect_data (element, detailed, callback, watch, property_watch_free, 0);
  g_free (detailed);
  return id;
}

gulong
crv_element_add_property_notify_watch (CrvElement *element, const gchar *property_name, gboolean include_value)
{
  return add_watch (element, "notify", G_CALLBACK (on_notify), property_name, include_value);
}

gulong
crv_element_add_property_deep_notify_watch (CrvElement *element, const gchar *property_name, gboolean include_value)
{
  return add_watch (element, "deep-notify", G_CALLBACK (on_deep_notify), property_name, include_value);
}

void
crv_element_remove_property_notify_watch (CrvElement *element, gulong watch_id)
{
  g_signal_handler_disconnect (element, watch_id);
}

/* ---- reports ------------------------------------------------------------------ */

gchar *
_crv_element_error_printf (const gchar *format, ...)
{
  /* NULL means not given: crv_element_message_full then uses the standard text or leaves the debug
     part out. */
  if (format == NULL)
    return NULL;
  va_list args;
  va_start (args, format);
  gchar *text = g_strdup_vprintf (format, args);
  va_end (args);
  return text;
}

gchar *
crv_error_get_message (GQuark domain, gint code)
{
  /* Holds the functions and not their quarks, because quarks get their numbers at run time and
     cannot stand in a static initialiser. */
  static const struct {
    GQuark (*domain) (void);
    gint code;
    const gchar *text;
  } texts[] = {
    { crv_core_error_quark, CRV_CORE_ERROR_FAILED, "Internal error in the framework core." },
    { crv_core_error_quark, CRV_CORE_ERROR_STATE_CHANGE, "Could not change state." },
    { crv_core_error_quark, CRV_CORE_ERROR_NEGOTIATION, "Could not negotiate a format." },
    { crv_core_error_quark, CRV_CORE_ERROR_MISSING_PLUGIN, "Your installation is missing a plug-in." },
    { crv_core_error_quark, CRV_CORE_ERROR_CLOCK, "Could not use the clock." },
    { crv_library_error_quark, CRV_LIBRARY_ERROR_FAILED, "Internal error in a library." },
    { crv_resource_error_quark, CRV_RESOURCE_ERROR_FAILED, "Internal error in a resource." },
    { crv_resource_error_quark, CRV_RESOURCE_ERROR_NOT_FOUND, "Resource not found." },
    { crv_resource_error_quark, CRV_RESOURCE_ERROR_BUSY, "Resource busy or not available." },
    { crv_resource_error_quark, CRV_RESOURCE_ERROR_OPEN_READ, "Could not open resource for reading." },
    { crv_resource_error_quark, CRV_RESOURCE_ERROR_OPEN_WRITE, "Could not open resource for writing." },
    { crv_resource_error_quark, CRV_RESOURCE_ERROR_READ, "Could not read from resource." },
    { crv_resource_error_quark, CRV_RESOURCE_ERROR_WRITE, "Could not write to resource." },
    { crv_resource_error_quark, CRV_RESOURCE_ERROR_SETTINGS, "Could not get/set settings from/on resource." },
    { crv_stream_error_quark, CRV_STREAM_ERROR_FAILED, "Internal data stream error." },
    { crv_stream_error_quark, CRV_STREAM_ERROR_TYPE_NOT_FOUND, "Could not determine type of stream." },
    { crv_stream_error_quark, CRV_STREAM_ERROR_WRONG_TYPE, "The stream is of a different type than handled by this element." },
    { crv_stream_error_quark, CRV_STREAM_ERROR_CODEC_NOT_FOUND, "There is no codec present that can handle the stream's type." },
    { crv_stream_error_quark, CRV_STREAM_ERROR_DECODE, "Could not decode stream." },
    { crv_stream_error_quark, CRV_STREAM_ERROR_DEMUX, "Could not demultiplex stream." },
    { crv_stream_error_quark, CRV_STREAM_ERROR_FORMAT, "Stream contains no data." },
  };
  /* Domain and code must both match, as the same number can occur in several domains. The caller
     frees the string, also the general one used when nothing matches. */
  for (guint i = 0; i < G_N_ELEMENTS (texts); i++)
    if (texts[i].domain () == domain && texts[i].code == code)
      return g_strdup (texts[i].text);
  return g_strdup ("No error message for this error.");
}

/* Takes over text and debug and frees them, so both must be allocated or NULL; file and function
   are only read. Empty strings count as not given. */
void
crv_element_message_full (CrvElement *element, CrvMessageType type, GQuark domain, gint code,
    gchar *text, gchar *debug, const gchar *file, const gchar *function, gint line)
{
  if (debug && *debug == '\0')
    g_clear_pointer (&debug, g_free);
  if (text == NULL || *text == '\0') {
    g_free (text);
    text = crv_error_get_message (domain, code);
  }
  gchar *path = crv_object_get_path_string (CRV_OBJECT (element));
  const gchar *base = file ? strrchr (file, '/') : NULL;
  gchar *full_debug = g_strdup_printf ("%s(%d): %s (): %s%s%s", base ? base + 1 : (file ? file : ""), line,
      function ? function : "", path, debug ? ":\n" : "", debug ? debug : "");
  g_free (path);
  g_free (debug);
  GError *error = g_error_new_literal (domain, code, text);
  g_free (text);
  CrvMessage *message;
  /* A type that is neither error nor warning goes out as info. */
  if (type == CRV_MESSAGE_ERROR)
    message = crv_message_new_error (CRV_OBJECT (element), error, full_debug);
  else if (type == CRV_MESSAGE_WARNING)
    message = crv_message_new_warning (CRV_OBJECT (element), error, full_debug);
  else
    message = crv_message_new_info (CRV_OBJECT (element), error, full_debug);
  g_error_free (error);
  g_free (full_debug);
  crv_element_post_message (element, message);
}

/* ---- base classes --------------------------------------------------------------- */

GType
_crv_register_abstract_type (GType parent, const gchar *name, guint class_size, GClassInitFunc class_init,
    guint instance_size, GInstanceInitFunc instance_init)
{
  /* GObject copies this structure, so it may live on the stack. The base init is left NULL, but
     for a type derived from CrvElement the one set there still runs, and metadata and templates
     are inherited. */
  const GTypeInfo info = {
    class_size, NULL, NULL, class_init, NULL, NULL, instance_size, 0, instance_init, NULL
  };
  return g_type_register_static (parent, name, &info, G_TYPE_FLAG_ABSTRACT);
}

/* klass has to be the final class, as passed to an instance init: while that runs, the instance
   itself still points to the class of the type being set up, which lacks a subclass's templates.
   The name must still be free on the element, which holds the pad; the caller gets no reference. */
CrvPad *
_crv_element_add_template_pad (CrvElement *element, gpointer klass, const gchar *name, CrvPadDirection direction)
{
  CrvPadTemplate *templ = crv_element_class_get_pad_template (CRV_ELEMENT_CLASS (klass), name);
  /* Without a template of that name, a bare pad with the given direction is made; otherwise the
     template is used and direction is ignored. */
  CrvPad *pad = templ ? crv_pad_new_from_template (templ, name) : crv_pad_new (name, direction);
  crv_element_add_pad (element, pad);
  return pad;
}
