/*
 * Defines treatment with an empty body, so calling it changes nothing.
 */
#include "propagation.h"
void treatment() {}
