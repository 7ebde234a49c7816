// Every failing step, provoked through a whole cppGrabImage call in a child
// process, prints exactly the line tests/failure_lines.txt holds for it and
// ends with status 1.  That table is written by hand, apart from
// capture/step_labels.def, so a label changed there shows up here.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "capture/step_labels.h"
#include "child_process.h"
#include "fake_jni_env.h"
#include "jni/grab_call.h"
#include "jni/one_shot_capture.h"
#include "scoped_environment.h"

namespace {

// One line of the table: how the step is made to fail, and what it prints.
struct FailureLine {
  std::string provocation;  // "SIMCAM_FAIL=<operation>", "SIMCAM_MODEL=13" or "no-memory"
  std::string line;         // without its newline
};

void PrintTo(const FailureLine& failure, std::ostream* out) { *out << failure.provocation; }

std::vector<FailureLine> readFailureLines() {
  std::vector<FailureLine> lines;
  std::ifstream table(BRIMLET_FAILURE_LINES_FILE);
  for (std::string text; std::getline(table, text);) {
    if (text.empty() || text[0] == '#') {
      continue;
    }
    const std::size_t tab = text.find('\t');
    lines.push_back({text.substr(0, tab), tab == std::string::npos ? "" : text.substr(tab + 1)});
  }
  return lines;
}

TEST(FailureLinesTableTest, HoldsSixteenDistinctSteps) {
  const std::vector<FailureLine> lines = readFailureLines();
  ASSERT_EQ(lines.size(), 16u) << "read from " << BRIMLET_FAILURE_LINES_FILE;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].line.rfind("ERROR: ", 0), 0u) << lines[i].line;
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_NE(lines[i].provocation, lines[j].provocation);
    }
  }
}

class FailureLineTest : public ::testing::TestWithParam<FailureLine> {};

TEST_P(FailureLineTest, TheCallPrintsExactlyTheTablesLineAndExitsWithOne) {
  const FailureLine& expected = GetParam();
  const std::size_t equals = expected.provocation.find('=');
  ChildOutcome outcome{};
  if (equals == std::string::npos) {
    // No switch makes the library's own allocation fail: this checks the
    // report the library makes of it, label and text as capture writes them.
    ASSERT_EQ(expected.provocation, "no-memory");
    outcome = runInChild([] { brimlet::reportStepFailure(brimlet::stepLabel::allocateRowBuffer, "out of memory"); });
  } else {
    const std::string name = expected.provocation.substr(0, equals);
    const std::string value = expected.provocation.substr(equals + 1);
    ScopedEnvironment env{{"SIMCAM_FAIL", nullptr}, {"SIMCAM_MODEL", nullptr}, {"SIMCAM_SCENE", nullptr},
                          {"SIMCAM_TYPE", nullptr}, {"SIMCAM_IMAGES", nullptr}};
    setenv(name.c_str(), value.c_str(), 1);
    outcome = runInChild([] {
      FakeJniEnv jni;
      (void)brimlet::grabImage(jni.env(), nullptr, JNI_FALSE, 1);
    });
  }
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.out, expected.line + "\n");
}

INSTANTIATE_TEST_SUITE_P(EveryFailingStep, FailureLineTest, ::testing::ValuesIn(readFailureLines()),
                         [](const ::testing::TestParamInfo<FailureLine>& info) {
                           std::string name;
                           for (char c : info.param.provocation) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

}  // namespace
