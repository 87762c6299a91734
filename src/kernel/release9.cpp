/*
 * Makes this build release 9: releaseNumber always answers 9.
 */
#include "kernel/release.h"

int zami::releaseNumber() { return 9; }
