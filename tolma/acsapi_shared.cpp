// The shared client API library consists of the objects of the static
// libraries; this file only gives its target a source of its own.
#include "acsapi.h"
