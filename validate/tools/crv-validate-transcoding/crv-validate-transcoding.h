#pragma once

#include <corvane/corvane.h>
#include <corvane/validate/validate.h>

/* Registers the "set-restriction" action type. */
void register_set_restriction (void);
