// The one-shot call's answer to a failing step: its one line on stdout, then
// the end of the process with status 1; nothing else reaches stdout.
#include <gtest/gtest.h>

#include <string>

#include "capture/step_labels.h"
#include "child_process.h"
#include "jni/one_shot_capture.h"
#include "scoped_environment.h"

namespace {

ChildOutcome captureAndRelease() {
  return runInChild([] {
    brimlet::CaptureSession session;
    (void)brimlet::captureRectifiedFrame(session, 240, 320);
    brimlet::releaseRectifier(session);
  });
}

TEST(ReportStepFailureTest, PrintsTheLineAndExitsWithStatusOne) {
  const ChildOutcome outcome = runInChild([] { brimlet::reportStepFailure("someStep()", "some reason"); });
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.out, "ERROR: someStep() reported some reason.\n");
}

// Each step's line, exit status and the calls made up to it (none after):
// call_record_test.cpp holds the table of every failure.

TEST(StepLabelsTest, TheDeliberateMisspellingStays) {
  // Scripts match these letters; the typo is the line's, not ours to mend.
  EXPECT_STREQ(brimlet::stepLabel::getCameraInfo, "flycatpureGetCameraInfo()");
}

TEST(SimulatedCameraSetupTest, ABadSettingIsOneClearInitializeFailure) {
  ScopedEnvironment env{{"SIMCAM_MODEL", "twelve"}, {"SIMCAM_FAIL", nullptr}};
  const ChildOutcome outcome = captureAndRelease();
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.out.rfind("ERROR: flycaptureInitialize() reported ", 0), 0u) << outcome.out;
  EXPECT_NE(outcome.out.find("SIMCAM_MODEL"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.out.back(), '\n');
  EXPECT_EQ(outcome.out.find('\n'), outcome.out.size() - 1) << "exactly one line";
}

}  // namespace
