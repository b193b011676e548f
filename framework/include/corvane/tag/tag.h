/* The tag library crvtag-1.0: include this header only. */
#pragma once

#include <corvane/tag/language.h>
