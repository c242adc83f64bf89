// The file layer reaching up into the processes above it: what the check must refuse.
#include "platform/host/processes/child_process.h"
