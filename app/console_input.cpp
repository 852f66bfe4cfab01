#include "console_input.h"
