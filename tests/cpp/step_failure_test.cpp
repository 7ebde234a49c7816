// Under FailurePolicy::exitProcess every failing step prints its one line on
// stdout and ends the process with status 1; nothing else reaches stdout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <pgrflycapture.h>
#include <triclops.h>

#include "capture/step_failure.h"
#include "capture/step_labels.h"
#include "capture/stereo_capture.h"
#include "child_process.h"
#include "scoped_environment.h"

namespace {

using brimlet::FailurePolicy;

// What the simulated libraries say, camera and stereo alike, for a failure
// injected with SIMCAM_FAIL.
const std::string injectedText = "failure injected through SIMCAM_FAIL";

ChildOutcome captureAndRelease() {
  return runInChild([] {
    brimlet::RectifiedFrame frame = brimlet::captureRectifiedFrame(240, 320, FailurePolicy::exitProcess).frame;
    (void)frame.release();
  });
}

TEST(ReportStepFailureTest, PrintsTheLineAndExitsWithStatusOne) {
  const ChildOutcome outcome = runInChild([] { brimlet::reportStepFailure("someStep()", "some reason"); });
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.out, "ERROR: someStep() reported some reason.\n");
}

TEST(ReportStepFailureTest, ReturnFailureHandsTheFailureBackAndPrintsNothing) {
  const ChildOutcome outcome = runInChild([] {
    const brimlet::StepResult failure = brimlet::failStep(FailurePolicy::returnFailure, "someStep()", "some reason");
    if (!failure || std::string(failure->label) != "someStep()" || std::string(failure->errorText) != "some reason") {
      _exit(3);
    }
  });
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.out, "");
}

// Every step a library operation can fail, from step_labels.def.
std::vector<brimlet::StepRow> operationSteps() {
  std::vector<brimlet::StepRow> steps;
  for (const brimlet::StepRow& step : brimlet::stepRows) {
    if (*step.operation != '\0') {
      steps.push_back(step);
    }
  }
  return steps;
}

class InjectedFailureTest : public ::testing::TestWithParam<brimlet::StepRow> {};

TEST_P(InjectedFailureTest, PrintsItsLabelAndTheLibrarysTextThenExitsWithOne) {
  const brimlet::StepRow& step = GetParam();
  ScopedEnvironment env{{"SIMCAM_FAIL", step.operation}, {"SIMCAM_MODEL", "12"}, {"SIMCAM_SCENE", nullptr}};
  const ChildOutcome outcome = captureAndRelease();
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.out, "ERROR: " + std::string(step.label) + " reported " + injectedText + ".\n");
}

INSTANTIATE_TEST_SUITE_P(EveryCheckedOperation, InjectedFailureTest, ::testing::ValuesIn(operationSteps()),
                         [](const ::testing::TestParamInfo<brimlet::StepRow>& info) {
                           return std::string(info.param.operation);
                         });

TEST(StepLabelsTest, TheDeliberateMisspellingStays) {
  // Scripts match these letters; the typo is the line's, not ours to mend.
  EXPECT_STREQ(brimlet::stepLabel::getCameraInfo, "flycatpureGetCameraInfo()");
  EXPECT_EQ(operationSteps().size(), 14u);
}

TEST(CameraModelCheckTest, AnUnknownModelEndsTheCallBeforeStreaming) {
  ScopedEnvironment env{{"SIMCAM_MODEL", "13"}, {"SIMCAM_FAIL", nullptr}};
  const ChildOutcome outcome = captureAndRelease();
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.out, "ERROR: triclopsCheckCameraModel() reported " +
                             std::string(triclopsErrorToString(TriclopsErrorInvalidCamera)) + ".\n");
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
