/* Tables of contents and contexts. */
#include "corvane/corvane.h"

/* Keeps tables of contents as trees of entries, and contexts as a type name with a structure, all
   reference counted through CrvMiniObject. Ownership runs downwards: a toc owns its top entries,
   an entry its children, and freeing either drops what lies below, while the parent pointer holds
   no reference. Setters and append functions take over the reference they are given, and getters
   lend theirs. Copying is deep, with fresh entries linked to the copied parents. */
struct _CrvToc {
  CrvMiniObject mini_object;
  CrvTocScope scope;
  GList *entries; /* CrvTocEntry*, owned */
  CrvTagList *tags;
};

struct _CrvTocEntry {
  CrvMiniObject mini_object;
  CrvTocEntryType type;
  gchar *uid;
  gint64 start, stop;
  /* Tells whether times were ever set, which the values alone cannot, since -1 may also be set on
     purpose for one unknown side. */
  gboolean has_times;
  CrvTagList *tags;
  GList *subentries; /* owned */
  CrvTocEntry *parent; /* borrowed */
};

struct _CrvContext {
  CrvMiniObject mini_object;
  gchar *context_type;
  gboolean persistent;
  CrvStructure *structure;
};

CRV_DEFINE_MINI_OBJECT_TYPE (CrvToc, crv_toc)
CRV_DEFINE_MINI_OBJECT_TYPE (CrvTocEntry, crv_toc_entry)
CRV_DEFINE_MINI_OBJECT_TYPE (CrvContext, crv_context)

static void
toc_free (CrvMiniObject *mini_object)
{
  CrvToc *toc = (CrvToc *) mini_object;
  /* Dropping the last reference to an entry runs entry_free, which does the same for its children,
     so the whole tree goes unless someone else holds a part. */
  g_list_free_full (toc->entries, (GDestroyNotify) crv_mini_object_unref);
  if (toc->tags)
    crv_tag_list_unref (toc->tags);
  g_free (toc);
}

static CrvTocEntry *entry_copy_deep (const CrvTocEntry *entry);

static CrvMiniObject *
toc_copy (const CrvMiniObject *mini_object)
{
  const CrvToc *toc = (const CrvToc *) mini_object;
  CrvToc *copy = crv_toc_new (toc->scope);
  /* Each copied entry starts with one reference, which the new toc takes over. */
  for (GList *l = toc->entries; l; l = l->next)
    crv_toc_append_entry (copy, entry_copy_deep (l->data));
  if (toc->tags)
    copy->tags = crv_tag_list_copy (toc->tags);
  return CRV_MINI_OBJECT_CAST (copy);
}

CrvToc *
crv_toc_new (CrvTocScope scope)
{
  CrvToc *toc = g_new0 (CrvToc, 1);
  crv_mini_object_init (CRV_MINI_OBJECT_CAST (toc), 0, CRV_TYPE_TOC, toc_copy, NULL, toc_free);
  toc->scope = scope;
  return toc;
}

CrvTocScope crv_toc_get_scope (const CrvToc *toc) { return toc->scope; }
GList *crv_toc_get_entries (const CrvToc *toc) { return toc->entries; }
CrvTagList *crv_toc_get_tags (const CrvToc *toc) { return toc->tags; }

/* Takes over the caller's reference to the new list and drops the old one; NULL just clears the
   tags. */
void
crv_toc_set_tags (CrvToc *toc, CrvTagList *tags)
{
  if (toc->tags)
    crv_tag_list_unref (toc->tags);
  toc->tags = tags;
}

/* The caller's reference passes to the toc. The entry's parent stays NULL, which marks it as top
   level. */
void
crv_toc_append_entry (CrvToc *toc, CrvTocEntry *entry)
{
  toc->entries = g_list_append (toc->entries, entry);
}

/* Searches depth first and checks an entry before its children, so the first match in reading
   order wins. If A has a child X and a second X follows A, the child is returned. */
static CrvTocEntry *
find_in (GList *entries, const gchar *uid)
{
  for (GList *l = entries; l; l = l->next) {
    CrvTocEntry *entry = l->data;
    if (g_strcmp0 (entry->uid, uid) == 0)
      return entry;
    CrvTocEntry *found = find_in (entry->subentries, uid);
    if (found)
      return found;
  }
  return NULL;
}

CrvTocEntry *
crv_toc_find_entry (const CrvToc *toc, const gchar *uid)
{
  return find_in (toc->entries, uid);
}

static void
entry_free (CrvMiniObject *mini_object)
{
  CrvTocEntry *entry = (CrvTocEntry *) mini_object;
  g_list_free_full (entry->subentries, (GDestroyNotify) crv_mini_object_unref);
  if (entry->tags)
    crv_tag_list_unref (entry->tags);
  g_free (entry->uid);
  g_free (entry);
}

/* Copies the entry with everything below it; the copy has no parent, even when the original had
   one. */
static CrvMiniObject *
entry_copy (const CrvMiniObject *mini_object)
{
  return CRV_MINI_OBJECT_CAST (entry_copy_deep ((const CrvTocEntry *) mini_object));
}

CrvTocEntry *
crv_toc_entry_new (CrvTocEntryType type, const gchar *uid)
{
  CrvTocEntry *entry = g_new0 (CrvTocEntry, 1);
  crv_mini_object_init (CRV_MINI_OBJECT_CAST (entry), 0, CRV_TYPE_TOC_ENTRY, entry_copy, NULL, entry_free);
  entry->type = type;
  entry->uid = g_strdup (uid);
  /* Both times start as -1 and has_times as FALSE, the state of an entry without times. */
  entry->start = entry->stop = -1;
  return entry;
}

static CrvTocEntry *
entry_copy_deep (const CrvTocEntry *entry)
{
  CrvTocEntry *copy = crv_toc_entry_new (entry->type, entry->uid);
  copy->start = entry->start;
  copy->stop = entry->stop;
  copy->has_times = entry->has_times;
  if (entry->tags)
    copy->tags = crv_tag_list_copy (entry->tags);
  /* Appending sets the parent of each copied child to the new entry, so no link leads back into
     the original tree. */
  for (GList *l = entry->subentries; l; l = l->next)
    crv_toc_entry_append_sub_entry (copy, entry_copy_deep (l->data));
  return copy;
}

const gchar *crv_toc_entry_get_uid (const CrvTocEntry *entry) { return entry->uid; }
CrvTocEntryType crv_toc_entry_get_entry_type (const CrvTocEntry *entry) { return entry->type; }
CrvTagList *crv_toc_entry_get_tags (const CrvTocEntry *entry) { return entry->tags; }
GList *crv_toc_entry_get_sub_entries (const CrvTocEntry *entry) { return entry->subentries; }
CrvTocEntry *crv_toc_entry_get_parent (CrvTocEntry *entry) { return entry->parent; }

const gchar *
crv_toc_entry_type_get_nick (CrvTocEntryType type)
{
  /* These words are also the type names in the test-media text, where toc_entry_type matches
     against them, so changing one changes what that format accepts. */
  switch (type) {
    case CRV_TOC_ENTRY_TYPE_ANGLE: return "angle";
    case CRV_TOC_ENTRY_TYPE_VERSION: return "version";
    case CRV_TOC_ENTRY_TYPE_EDITION: return "edition";
    case CRV_TOC_ENTRY_TYPE_TITLE: return "title";
    case CRV_TOC_ENTRY_TYPE_TRACK: return "track";
    case CRV_TOC_ENTRY_TYPE_CHAPTER: return "chapter";
    default: return "invalid";
  }
}

void
crv_toc_entry_set_start_stop_times (CrvTocEntry *entry, gint64 start, gint64 stop)
{
  entry->start = start;
  entry->stop = stop;
  entry->has_times = TRUE;
}

/* Either pointer may be NULL. The values are written even when the result is FALSE, and are then
   the initial -1. */
gboolean
crv_toc_entry_get_start_stop_times (const CrvTocEntry *entry, gint64 *start, gint64 *stop)
{
  if (start)
    *start = entry->start;
  if (stop)
    *stop = entry->stop;
  return entry->has_times;
}

void
crv_toc_entry_set_tags (CrvTocEntry *entry, CrvTagList *tags)
{
  if (entry->tags)
    crv_tag_list_unref (entry->tags);
  entry->tags = tags;
}

/* Takes over the caller's reference and sets the back link. The subentry must not already be in
   another list, since nothing here removes it from there. */
void
crv_toc_entry_append_sub_entry (CrvTocEntry *entry, CrvTocEntry *subentry)
{
  subentry->parent = entry;
  entry->subentries = g_list_append (entry->subentries, subentry);
}

static void
context_free (CrvMiniObject *mini_object)
{
  CrvContext *context = (CrvContext *) mini_object;
  /* The structure holds a pointer to the refcount inside this context, so that link is cut before
     either is freed. */
  crv_structure_set_parent_refcount (context->structure, NULL);
  crv_structure_free (context->structure);
  g_free (context->context_type);
  g_free (context);
}

static CrvMiniObject *
context_copy (const CrvMiniObject *mini_object)
{
  const CrvContext *context = (const CrvContext *) mini_object;
  CrvContext *copy = crv_context_new (context->context_type, context->persistent);
  /* crv_context_new has already attached an empty structure, which is detached and freed to make
     room for the copied one. */
  crv_structure_set_parent_refcount (copy->structure, NULL);
  crv_structure_free (copy->structure);
  copy->structure = crv_structure_copy (context->structure);
  /* Ties the structure to the copy's own refcount, not to that of the original. */
  crv_structure_set_parent_refcount (copy->structure, &copy->mini_object.refcount);
  return CRV_MINI_OBJECT_CAST (copy);
}

CrvContext *
crv_context_new (const gchar *context_type, gboolean persistent)
{
  g_return_val_if_fail (context_type != NULL, NULL);
  CrvContext *context = g_new0 (CrvContext, 1);
  crv_mini_object_init (CRV_MINI_OBJECT_CAST (context), 0, CRV_TYPE_CONTEXT, context_copy, NULL, context_free);
  context->context_type = g_strdup (context_type);
  context->persistent = persistent;
  context->structure = crv_structure_new_empty ("CrvContext");
  crv_structure_set_parent_refcount (context->structure, &context->mini_object.refcount);
  return context;
}

const gchar *crv_context_get_context_type (const CrvContext *context) { return context->context_type; }
gboolean crv_context_is_persistent (const CrvContext *context) { return context->persistent; }
const CrvStructure *crv_context_get_structure (const CrvContext *context) { return context->structure; }
/* Hands out the stored structure itself, not a copy, so each holder of the context sees the
   changes. */
CrvStructure *crv_context_writable_structure (CrvContext *context) { return context->structure; }

gboolean
crv_context_has_context_type (const CrvContext *context, const gchar *context_type)
{
  return g_strcmp0 (context->context_type, context_type) == 0;
}
