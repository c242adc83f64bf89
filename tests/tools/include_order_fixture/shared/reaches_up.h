// A shared primitive that reaches up into services/: what the include-order check must refuse.
#pragma once

#include "services/endings.h"
