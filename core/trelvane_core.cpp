#include "trelvane_core.h"
