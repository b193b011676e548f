/* The audio library crvaudio-1.0: include this header only. */
#pragma once

#include <corvane/audio/streamvolume.h>
#include <corvane/audio/audio-channels.h>
#include <corvane/audio/audio-info.h>
