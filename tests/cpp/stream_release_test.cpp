// Every way an open camera can fail, seen by the camera and stereo libraries:
// whatever fails (bringing the camera up, a grab, or the close itself),
// streaming is stopped before the camera context is destroyed, both
// contexts are destroyed exactly once, and nothing is called on a context
// after its destruction.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <simcam_query.h>

#include "capture/step_labels.h"
#include "fake_jni_env.h"
#include "jni/stream_calls.h"
#include "scoped_environment.h"

namespace {

std::vector<SimcamCall> recordedCalls() {
  std::vector<SimcamCall> calls(simcamRecordedCallCount());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(simcamRecordedCallAt(i, &calls[i]), 0) << "more calls than the record keeps";
  }
  return calls;
}

// The context handles ("camera#1", "stereo#2") an argument text names.
std::vector<std::string> handlesIn(const std::string& arguments) {
  std::vector<std::string> handles;
  for (const char* kind : {"camera#", "stereo#"}) {
    for (std::size_t at = arguments.find(kind); at != std::string::npos; at = arguments.find(kind, at + 1)) {
      std::size_t end = at + std::string(kind).size();
      while (end < arguments.size() && arguments[end] >= '0' && arguments[end] <= '9') ++end;
      handles.push_back(arguments.substr(at, end - at));
    }
  }
  return handles;
}

// The release order the libraries must see, checked over the whole record;
// empty when it holds, else what broke it.
std::string releaseOrderFault(const std::vector<SimcamCall>& calls) {
  std::set<std::string> created;
  std::set<std::string> started;
  std::set<std::string> stopped;
  std::map<std::string, int> destroyed;
  for (const SimcamCall& call : calls) {
    const std::string operation = call.operation;
    const std::string arguments = call.arguments;
    const std::vector<std::string> handles = handlesIn(arguments);
    if (handles.empty()) {
      continue;  // no context involved (error texts, the packed input)
    }
    // The context an operation works on is its first argument.
    const std::string context = arguments.substr(0, arguments.find_first_of(", "));
    for (const std::string& handle : handles) {
      if (destroyed.count(handle) != 0) {
        return operation + "(" + arguments + ") after " + handle + " was destroyed";
      }
    }
    if ((operation == "flycaptureCreateContext" || operation == "triclopsGetDefaultContextFromFile") &&
        call.result == 0) {
      created.insert(context);
    } else if (operation == "flycaptureStartCustomImage" && call.result == 0) {
      started.insert(context);
    } else if (operation == "flycaptureStop") {
      stopped.insert(context);
    } else if (operation == "flycaptureDestroyContext" || operation == "triclopsDestroyContext") {
      if (started.count(context) != 0 && stopped.count(context) == 0) {
        return context + " destroyed while streaming";
      }
      destroyed[context]++;
    }
  }
  for (const std::string& context : created) {
    if (destroyed.count(context) == 0) {
      return context + " never destroyed";
    }
  }
  return "";
}

class StreamReleaseTest : public ::testing::TestWithParam<brimlet::StepRow> {
 protected:
  ScopedEnvironment simulatedCamera{{"SIMCAM_MODEL", "12"}, {"SIMCAM_TYPE", nullptr}, {"SIMCAM_SCENE", nullptr},
                                    {"SIMCAM_IMAGES", nullptr}, {"SIMCAM_FRAME_RATE", nullptr},
                                    {"SIMCAM_FAIL", GetParam().operation}};
  FakeJniEnv jni;
};

TEST_P(StreamReleaseTest, ReleasesInOrderWhateverFails) {
  simcamResetRecord();
  // Whichever phase the operation fails in reports it, with its label.
  std::string failedIn = "open";
  const jlong handle =
      brimlet::openStream(jni.env(), 120, 160, jni.newDoubleArray(brimlet::streamDescriptionLength));
  if (handle != 0) {
    jintArray planes = jni.newArray(std::vector<jint>(std::size_t{3} * 120 * 160));
    brimlet::grabStreamInto(jni.env(), handle, planes, 1, nullptr, nullptr, 5000);
    failedIn = "grab";
    if (jni.pendingException.empty()) {
      failedIn = "close";
    }
    const std::string grabLabel = jni.exceptionLabel;
    jni.pendingException.clear();
    brimlet::closeStream(jni.env(), handle);
    if (failedIn == "grab") {
      EXPECT_TRUE(jni.pendingException.empty()) << "a failed camera closes without a second failure";
      jni.exceptionLabel = grabLabel;
    }
  }
  EXPECT_EQ(jni.exceptionLabel, GetParam().label) << "failing in " << failedIn;
  jni.pendingException.clear();
  const std::vector<SimcamCall> calls = recordedCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(releaseOrderFault(calls), "") << "failing " << GetParam().operation << " in " << failedIn;
}

std::vector<brimlet::StepRow> operationSteps() {
  std::vector<brimlet::StepRow> steps;
  for (const brimlet::StepRow& step : brimlet::stepRows) {
    if (*step.operation != '\0') {
      steps.push_back(step);
    }
  }
  return steps;
}

INSTANTIATE_TEST_SUITE_P(EveryCheckedOperation, StreamReleaseTest, ::testing::ValuesIn(operationSteps()),
                         [](const ::testing::TestParamInfo<brimlet::StepRow>& info) {
                           return std::string(info.param.operation);
                         });

TEST(ReleaseOrderCheckTest, FindsEachKindOfFault) {
  // The checker itself, on records with the faults it exists for.
  auto call = [](const char* operation, const char* arguments) {
    SimcamCall c{};
    std::snprintf(c.operation, sizeof c.operation, "%s", operation);
    std::snprintf(c.arguments, sizeof c.arguments, "%s", arguments);
    return c;
  };
  const SimcamCall create = call("flycaptureCreateContext", "camera#1");
  const SimcamCall stereo = call("triclopsGetDefaultContextFromFile", "stereo#1, calibration#1");
  const SimcamCall start = call("flycaptureStartCustomImage", "camera#1, 3, 0, 0, 1280, 960, 100, 1024");
  const SimcamCall stop = call("flycaptureStop", "camera#1");
  const SimcamCall destroy = call("flycaptureDestroyContext", "camera#1");
  const SimcamCall destroyStereo = call("triclopsDestroyContext", "stereo#1");
  EXPECT_EQ(releaseOrderFault({create, stereo, start, stop, destroy, destroyStereo}), "");
  EXPECT_NE(releaseOrderFault({create, stereo, start, destroy, destroyStereo}), "") << "no stop";
  EXPECT_NE(releaseOrderFault({create, stereo, start, stop, destroy}), "") << "stereo context kept";
  EXPECT_NE(releaseOrderFault({create, stereo, start, stop, destroy, stop, destroyStereo}), "") << "used after";
}

}  // namespace
