// The planes a call should return for the current scene: a one-shot capture
// through the core, filled by the plain reference loops.
#ifndef BRIMLET_TESTS_EXPECTED_PLANES_H
#define BRIMLET_TESTS_EXPECTED_PLANES_H

#include <jni.h>

#include <vector>

std::vector<jint> expectedPlanes(bool rgbPlanes);

#endif
