#include "terminal_key.h"
