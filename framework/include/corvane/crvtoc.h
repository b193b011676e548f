/* Tables of contents: editions and chapters with times and tags, and the
 * contexts that elements share through the bus. */
#pragma once

#include <corvane/crvtypes.h>
#include <corvane/crvminiobject.h>

/* Builds a tree of timed, tagged entries: a table holds top-level entries, and each entry can hold
   sub-entries and lead back to its parent. Appending hands the entry over, so code that goes on
   using it independently takes its own reference first. Contexts are separate from the tree: each
   pairs a type name with a structure of details. Tables, entries and contexts are all counted as
   mini objects. */
G_BEGIN_DECLS

typedef struct _CrvToc CrvToc;
typedef struct _CrvTocEntry CrvTocEntry;
/* Repeats the typedef of the tag header so that neither header needs the other; C11 allows the
   same typedef twice. */
typedef struct _CrvTagList CrvTagList;

#define CRV_TYPE_TOC (crv_toc_get_type ())
#define CRV_TYPE_TOC_ENTRY (crv_toc_entry_get_type ())
#define CRV_TYPE_CONTEXT (crv_context_get_type ())

/* Values start at 1, so a zeroed variable matches neither scope. */
typedef enum {
  CRV_TOC_SCOPE_GLOBAL = 1,
  CRV_TOC_SCOPE_CURRENT = 2
} CrvTocScope;

/* The sign splits the kinds: angle, version and edition are below zero, title, track and chapter
   above, and 0 is invalid. Keep the value in a signed type, or -1 for an edition turns into a
   large positive number. */
typedef enum {
  CRV_TOC_ENTRY_TYPE_ANGLE = -3,
  CRV_TOC_ENTRY_TYPE_VERSION = -2,
  CRV_TOC_ENTRY_TYPE_EDITION = -1,
  CRV_TOC_ENTRY_TYPE_INVALID = 0,
  CRV_TOC_ENTRY_TYPE_TITLE = 1,
  CRV_TOC_ENTRY_TYPE_TRACK = 2,
  CRV_TOC_ENTRY_TYPE_CHAPTER = 3
} CrvTocEntryType;

GType crv_toc_get_type (void);
GType crv_toc_entry_get_type (void);
GType crv_context_get_type (void);

CrvToc *crv_toc_new (CrvTocScope scope);
CrvTocScope crv_toc_get_scope (const CrvToc *toc);
/* Takes the entry. */
void crv_toc_append_entry (CrvToc *toc, CrvTocEntry *entry);
GList *crv_toc_get_entries (const CrvToc *toc);
CrvTagList *crv_toc_get_tags (const CrvToc *toc);
void crv_toc_set_tags (CrvToc *toc, CrvTagList *tags);
/* Returns a single entry, so entries that share a uid cannot be told apart through this lookup. */
CrvTocEntry *crv_toc_find_entry (const CrvToc *toc, const gchar *uid);
static inline CrvToc *crv_toc_ref (CrvToc *toc)
{ return (CrvToc *) crv_mini_object_ref (CRV_MINI_OBJECT_CAST (toc)); }
static inline void crv_toc_unref (CrvToc *toc)
{ crv_mini_object_unref (CRV_MINI_OBJECT_CAST (toc)); }

CrvTocEntry *crv_toc_entry_new (CrvTocEntryType type, const gchar *uid);
const gchar *crv_toc_entry_get_uid (const CrvTocEntry *entry);
CrvTocEntryType crv_toc_entry_get_entry_type (const CrvTocEntry *entry);
const gchar *crv_toc_entry_type_get_nick (CrvTocEntryType type);
void crv_toc_entry_set_start_stop_times (CrvTocEntry *entry, gint64 start, gint64 stop);
/* FALSE when the entry has no times. */
gboolean crv_toc_entry_get_start_stop_times (const CrvTocEntry *entry, gint64 *start, gint64 *stop);
/* Takes the tags. */
void crv_toc_entry_set_tags (CrvTocEntry *entry, CrvTagList *tags);
CrvTagList *crv_toc_entry_get_tags (const CrvTocEntry *entry);
/* Takes the sub-entry. */
void crv_toc_entry_append_sub_entry (CrvTocEntry *entry, CrvTocEntry *subentry);
GList *crv_toc_entry_get_sub_entries (const CrvTocEntry *entry);
CrvTocEntry *crv_toc_entry_get_parent (CrvTocEntry *entry);
static inline CrvTocEntry *crv_toc_entry_ref (CrvTocEntry *entry)
{ return (CrvTocEntry *) crv_mini_object_ref (CRV_MINI_OBJECT_CAST (entry)); }
static inline void crv_toc_entry_unref (CrvTocEntry *entry)
{ crv_mini_object_unref (CRV_MINI_OBJECT_CAST (entry)); }

CrvContext *crv_context_new (const gchar *context_type, gboolean persistent);
const gchar *crv_context_get_context_type (const CrvContext *context);
gboolean crv_context_has_context_type (const CrvContext *context, const gchar *context_type);
gboolean crv_context_is_persistent (const CrvContext *context);
/* For reading only; changes go through crv_context_writable_structure, which asks for a non-const
   context. */
const CrvStructure *crv_context_get_structure (const CrvContext *context);
CrvStructure *crv_context_writable_structure (CrvContext *context);
static inline CrvContext *crv_context_ref (CrvContext *context)
{ return (CrvContext *) crv_mini_object_ref (CRV_MINI_OBJECT_CAST (context)); }
static inline void crv_context_unref (CrvContext *context)
{ crv_mini_object_unref (CRV_MINI_OBJECT_CAST (context)); }

/* Covers the table alone; this header sets up no such cleanup for entries or contexts, which need
   an explicit unref. */
G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvToc, crv_toc_unref)

G_END_DECLS
