/* CrvCollectPads: the helper of elements with several sink pads (muxers,
 * mixers): it takes over the chain and event functions of the pads added
 * to it, holds one buffer per pad, and calls the collect function, in the
 * streaming thread that completes the set, once every pad holds a buffer or
 * has had its EOS. The function pops what it uses (which lets the waiting
 * threads go on) and returns the flow every pad then answers. */
#pragma once

#include <corvane/crvpad.h>
#include <corvane/crvevent.h>

G_BEGIN_DECLS

#define CRV_TYPE_COLLECT_PADS (crv_collect_pads_get_type ())
#define CRV_COLLECT_PADS(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), CRV_TYPE_COLLECT_PADS, CrvCollectPads))
#define CRV_IS_COLLECT_PADS(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), CRV_TYPE_COLLECT_PADS))

typedef struct _CrvCollectPads CrvCollectPads;
typedef struct _CrvCollectPadsClass CrvCollectPadsClass;

typedef struct {
  CrvCollectPads *collect;
  CrvPad *pad;        /* held until the pad is removed */
  /* with the collect pads' lock */
  CrvBuffer *buffer;  /* the buffer held, or NULL */
  CrvSegment segment; /* the pad's last segment */
  gboolean eos;
} CrvCollectData;

/* Called with every pad holding a buffer or at EOS; all at EOS: the end. */
typedef CrvFlowReturn (*CrvCollectPadsFunction) (CrvCollectPads *pads, gpointer user_data);
/* Events of the pads other than EOS and flushes (default: forwarded by
 * the pad's element); takes the event. */
typedef gboolean (*CrvCollectPadsEventFunction) (CrvCollectPads *pads, CrvCollectData *data, CrvEvent *event,
    gpointer user_data);

GType crv_collect_pads_get_type (void);

CrvCollectPads *crv_collect_pads_new (void);
void crv_collect_pads_set_function (CrvCollectPads *pads, CrvCollectPadsFunction func, gpointer user_data);
void crv_collect_pads_set_event_function (CrvCollectPads *pads, CrvCollectPadsEventFunction func,
    gpointer user_data);
/* The pad's data, owned by the collect pads until the pad is removed. */
CrvCollectData *crv_collect_pads_add_pad (CrvCollectPads *pads, CrvPad *pad);
gboolean crv_collect_pads_remove_pad (CrvCollectPads *pads, CrvPad *pad);
/* Data flows between start and stop (READY to PAUSED and back); stop ends
 * every wait with flushing. */
void crv_collect_pads_start (CrvCollectPads *pads);
void crv_collect_pads_stop (CrvCollectPads *pads);
/* The pads' data, in the order added (a new list of borrowed data). */
GList *crv_collect_pads_get_data (CrvCollectPads *pads);
/* The buffer a pad holds: peek keeps it (a new reference), pop takes it. */
CrvBuffer *crv_collect_pads_peek (CrvCollectPads *pads, CrvCollectData *data);
CrvBuffer *crv_collect_pads_pop (CrvCollectPads *pads, CrvCollectData *data);

G_DEFINE_AUTOPTR_CLEANUP_FUNC (CrvCollectPads, crv_object_unref)

G_END_DECLS
