#include "platform/x11/X11Trust.h"

#include "platform/x11/X11TestDisplay.h"

bool X11Trust::isTrusted() {
    return X11TestDisplay::hasXTest();
}
