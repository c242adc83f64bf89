// The engine reaching down the rooms and into what all of platform/ shares: what the check
// lets pass.
#include "platform/ending/ending_registry.h"
#include "platform/host/engine/machine.h"
#include "platform/host/files/descriptors.h"
#include "platform/host/processes/child_process.h"
#include "platform/text/cp437.h"
