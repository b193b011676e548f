/* CrvElement: the type, its class metadata and pad templates (inherited
 * by subclasses), and pad management. The state machine and the rest of
 * the running side come through the run-time hooks. */
#include "crv-private.h"

#include <string.h>

enum { PAD_ADDED, PAD_REMOVED, NO_MORE_PADS, N_SIGNALS };
static guint signals[N_SIGNALS];

static gpointer parent_class = NULL;
static GQuark factory_quark;

static void crv_element_class_init (CrvElementClass *klass);
static void crv_element_base_class_init (gpointer g_class);
static void crv_element_init (CrvElement *element);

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
  klass->metadata = _crv_metadata_inherit (klass->metadata);
  GList *templates = klass->padtemplates;
  klass->padtemplates = NULL;
  for (GList *l = g_list_last (templates); l; l = l->prev)
    klass->padtemplates = g_list_prepend (klass->padtemplates, g_object_ref (l->data));
  klass->numpadtemplates = (gint) g_list_length (klass->padtemplates);
  klass->elementfactory = g_type_get_qdata (G_TYPE_FROM_CLASS (klass), factory_quark);
}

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
  _crv_element_dispose_dynamic (element);
  while (element->pads) {
    CrvPad *pad = element->pads->data;
    crv_element_remove_pad (element, pad);
  }
  G_OBJECT_CLASS (parent_class)->dispose (object);
}

static void
crv_element_finalize (GObject *object)
{
  CrvElement *element = CRV_ELEMENT (object);
  _crv_element_finalize_dynamic (element);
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
  const gchar *pattern = templ->name_template;
  const gchar *percent = strchr (pattern, '%');
  if (!percent)
    return g_strdup (pattern);
  gchar *prefix = g_strndup (pattern, percent - pattern);
  const gchar *suffix = percent + 2;
  gchar *candidate = NULL;
  for (guint n = 0;; n++) {
    candidate = g_strdup_printf ("%s%u%s", prefix, n, suffix);
    CrvPad *existing = crv_element_get_static_pad (element, candidate);
    if (!existing)
      break;
    g_object_unref (existing);
    g_free (candidate);
  }
  g_free (prefix);
  return candidate;
}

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

static void
crv_element_class_init (CrvElementClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS (klass);
  parent_class = g_type_class_peek_parent (klass);
  gobject_class->dispose = crv_element_dispose;
  gobject_class->finalize = crv_element_finalize;
  klass->request_new_pad = crv_element_default_request_new_pad;
  klass->release_pad = crv_element_default_release_pad;

  signals[PAD_ADDED] = g_signal_new ("pad-added", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST,
      G_STRUCT_OFFSET (CrvElementClass, pad_added), NULL, NULL, NULL, G_TYPE_NONE, 1, CRV_TYPE_PAD);
  signals[PAD_REMOVED] = g_signal_new ("pad-removed", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST,
      G_STRUCT_OFFSET (CrvElementClass, pad_removed), NULL, NULL, NULL, G_TYPE_NONE, 1, CRV_TYPE_PAD);
  signals[NO_MORE_PADS] = g_signal_new ("no-more-pads", G_TYPE_FROM_CLASS (klass), G_SIGNAL_RUN_LAST,
      G_STRUCT_OFFSET (CrvElementClass, no_more_pads), NULL, NULL, NULL, G_TYPE_NONE, 0);

  _crv_element_class_init_dynamic (klass);
}

static void
crv_element_init (CrvElement *element)
{
  g_rec_mutex_init (&element->state_lock);
  g_cond_init (&element->state_cond);
  element->current_state = CRV_STATE_NULL;
  element->target_state = CRV_STATE_NULL;
  element->next_state = CRV_STATE_VOID_PENDING;
  element->pending_state = CRV_STATE_VOID_PENDING;
  element->last_return = CRV_STATE_CHANGE_SUCCESS;
  element->base_time = 0;
  element->start_time = 0;
  _crv_element_init_dynamic (element);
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
  crv_structure_free (klass->metadata);
  klass->metadata = metadata;
}

void
crv_element_class_set_static_metadata (CrvElementClass *klass, const gchar *longname,
    const gchar *classification, const gchar *description, const gchar *author)
{
  crv_element_class_set_metadata (klass, longname, classification, description, author);
}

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
  g_object_ref_sink (templ);
  for (GList *l = klass->padtemplates; l; l = l->next) {
    CrvPadTemplate *existing = l->data;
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
  if (g_object_is_floating (pad)) {
    g_object_ref_sink (pad);
    g_object_unref (pad);
  }
}

gboolean
crv_element_add_pad (CrvElement *element, CrvPad *pad)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element), FALSE);
  g_return_val_if_fail (CRV_IS_PAD (pad), FALSE);

  gchar *name = crv_object_get_name (CRV_OBJECT (pad));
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
    default:
      break;
  }
  element->pads = g_list_append (element->pads, pad);
  element->numpads++;
  element->pads_cookie++;
  CRV_OBJECT_UNLOCK (element);

  g_signal_emit (element, signals[PAD_ADDED], 0, pad);
  return TRUE;
}

gboolean
crv_element_remove_pad (CrvElement *element, CrvPad *pad)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element), FALSE);
  g_return_val_if_fail (CRV_IS_PAD (pad), FALSE);

  CRV_OBJECT_LOCK (element);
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
  const gchar *percent = strchr (name_template, '%');
  if (!percent)
    return strcmp (name_template, name) == 0;
  gsize prefix = percent - name_template;
  if (strncmp (name_template, name, prefix) != 0)
    return FALSE;
  const gchar *rest = name + prefix;
  const gchar *suffix = percent + 2;
  gsize rest_len = strlen (rest), suffix_len = strlen (suffix);
  if (rest_len <= suffix_len || strcmp (rest + rest_len - suffix_len, suffix) != 0)
    return FALSE;
  if (percent[1] == 's')
    return TRUE;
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
    if (strcmp (templ->name_template, name) == 0)
      return crv_element_request_pad (element, templ, NULL, NULL);
    if (template_matches (templ->name_template, name))
      return crv_element_request_pad (element, templ, name, NULL);
  }
  return NULL;
}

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

CrvPad *
crv_element_get_compatible_pad (CrvElement *element, CrvPad *pad, const CrvCaps *caps)
{
  g_return_val_if_fail (CRV_IS_ELEMENT (element), NULL);
  g_return_val_if_fail (CRV_IS_PAD (pad), NULL);
  CrvPadDirection wanted = pad->direction == CRV_PAD_SRC ? CRV_PAD_SINK : CRV_PAD_SRC;

  CrvPad *found = NULL;
  CRV_OBJECT_LOCK (element);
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
    if (caps_fit (templ->caps, pad, caps))
      return crv_element_request_pad (element, templ, NULL, caps);
  }
  return NULL;
}

static gboolean
foreach_in (CrvElement *element, GList **list, CrvElementForeachPadFunc func, gpointer user_data)
{
  CRV_OBJECT_LOCK (element);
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
