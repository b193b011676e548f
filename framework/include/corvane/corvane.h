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
#include <corvane/crvpropstore.h>

/* run time (bus, clock, messages, events, parsing, ...) */
#include <corvane/crvinfo.h>
#include <corvane/crvdebugutils.h>
#include <corvane/crverror.h>
#include <corvane/crvclock.h>
#include <corvane/crvbuffer.h>
#include <corvane/crvmessage.h>
#include <corvane/crvbus.h>
#include <corvane/crvevent.h>
#include <corvane/crvtaglist.h>
#include <corvane/crvtoc.h>
#include <corvane/crvtask.h>
#include <corvane/crvelement-run.h>
#include <corvane/crvpad-run.h>
#include <corvane/crvparse.h>
#include <corvane/crvtypefind.h>
#include <corvane/crvbasesrc.h>
#include <corvane/crvtestmedia.h>
