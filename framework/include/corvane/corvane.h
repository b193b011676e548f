/* The core library: include this header only. */
#pragma once

#include <corvane/crvtypes.h>
#include <corvane/crvinit.h>
#include <corvane/crvobject.h>
#include <corvane/crvminiobject.h>
#include <corvane/crvvalue.h>
#include <corvane/crvparamspecs.h>
#include <corvane/crvstructure.h>
#include <corvane/crvcapsfeatures.h>
#include <corvane/crvcaps.h>
#include <corvane/crvpad.h>
#include <corvane/crvpadtemplate.h>
#include <corvane/crvelement.h>
#include <corvane/crvbin.h>
#include <corvane/crvpipeline.h>
#include <corvane/crvurihandler.h>
#include <corvane/crvpreset.h>
#include <corvane/crvplugin.h>
#include <corvane/crvpluginfeature.h>
#include <corvane/crvelementfactory.h>
#include <corvane/crvtypefindfactory.h>
#include <corvane/crvtracer.h>
#include <corvane/crvdeviceprovider.h>
#include <corvane/crvdynamictypefactory.h>
#include <corvane/crvregistry.h>
#include <corvane/crvprintf.h>

/* run time (bus, clock, messages, events, parsing, ...) */
/* (each joins once it is in the tree) */
#if __has_include(<corvane/crvinfo.h>)
#include <corvane/crvinfo.h>
#endif
#if __has_include(<corvane/crverror.h>)
#include <corvane/crverror.h>
#endif
#if __has_include(<corvane/crvclock.h>)
#include <corvane/crvclock.h>
#endif
#if __has_include(<corvane/crvbuffer.h>)
#include <corvane/crvbuffer.h>
#endif
#if __has_include(<corvane/crvmessage.h>)
#include <corvane/crvmessage.h>
#endif
#if __has_include(<corvane/crvbus.h>)
#include <corvane/crvbus.h>
#endif
#if __has_include(<corvane/crvevent.h>)
#include <corvane/crvevent.h>
#endif
#if __has_include(<corvane/crvtaglist.h>)
#include <corvane/crvtaglist.h>
#endif
#if __has_include(<corvane/crvtoc.h>)
#include <corvane/crvtoc.h>
#endif
#if __has_include(<corvane/crvtask.h>)
#include <corvane/crvtask.h>
#endif
#if __has_include(<corvane/crvelement-run.h>)
#include <corvane/crvelement-run.h>
#endif
#if __has_include(<corvane/crvpad-run.h>)
#include <corvane/crvpad-run.h>
#endif
#if __has_include(<corvane/crvparse.h>)
#include <corvane/crvparse.h>
#endif
#if __has_include(<corvane/crvtypefind.h>)
#include <corvane/crvtypefind.h>
#endif
#if __has_include(<corvane/crvbasesrc.h>)
#include <corvane/crvbasesrc.h>
#endif
#if __has_include(<corvane/crvtestmedia.h>)
#include <corvane/crvtestmedia.h>
#include <corvane/crvdebugutils.h>
#endif
