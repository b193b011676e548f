/* The playback utilities library crvpbutils-1.0: include this header only. */
#pragma once

#include <corvane/pbutils/descriptions.h>
#include <corvane/pbutils/missing-plugins.h>
#include <corvane/pbutils/install-plugins.h>
#include <corvane/pbutils/encoding-profile.h>
#include <corvane/pbutils/crvdiscoverer.h>
