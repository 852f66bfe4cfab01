/*
 * Defines suiv_cont with an empty body: calling it changes nothing.
 */
#include "tracing.h"
void suiv_cont() {}
