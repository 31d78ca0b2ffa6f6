#pragma once
// The engine's cipher and the host's legacy decryptions share one outcome type.

#include "platform_interface/decryption_result.h"
