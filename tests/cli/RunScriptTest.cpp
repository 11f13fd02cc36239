/*
 * Checks the build scripts. The bash function qb_build_programs from scripts/packages.sh is run on
 * a throwaway CMake project, and the test verifies that it builds only the program targets that
 * exist, never test_ or bench_ targets. The run and test scripts are also read as text to check
 * which build function each one calls.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/Subprocess.h"
#include "support/TestSupport.h"

namespace {

// The source tree comes from the QB_SOURCE_DIR definition; scripts/packages.sh, run and test are
// read from it.
const std::filesystem::path kSource = QB_SOURCE_DIR;

// A small project with the program targets of ours and a test and a benchmark beside them,
// built by the very function ./run uses.
std::optional<std::string> BuildProgramsOf(const testsupport::TempDir& project, bool desktop) {
  // A single main.cpp that returns 0 serves every target, because the test only checks which
  // binaries exist.
  project.Write("main.cpp", "int main() { return 0; }\n");
  std::string lists =
      "cmake_minimum_required(VERSION 3.25)\n"
      "project(Programs LANGUAGES CXX)\n"
      "add_executable(quillbrook-import main.cpp)\n"
      "add_executable(test_something main.cpp)\n"
      "add_executable(bench_something main.cpp)\n";
  if (desktop) {
    lists += "add_executable(quillbrook main.cpp)\n";
  }
  project.Write("CMakeLists.txt", lists);
  // The script's path and the folder reach bash as arguments, never inside the command text.
  return Subprocess::Capture({"bash", "-c",
                              "set -euo pipefail; cd \"$1\"; source \"$2\"; "
                              "qb_build_programs build -DCMAKE_BUILD_TYPE=Release",
                              "bash", project.Path().string(),
                              (kSource / "scripts/packages.sh").string()});
}

TEST(RunScriptTest, shouldBuildOnlyTheProgramsThatExist) {
  struct Case {
    bool Desktop;
    std::vector<std::string> Built;
  };
  const std::vector<Case> cases = {
      {false, {"quillbrook-import"}},
      {true, {"quillbrook-import", "quillbrook"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Desktop ? "with the desktop application" : "command line only");
    const testsupport::TempDir project;
    // An empty result from Subprocess::Capture counts as a failed build and ends this case.
    ASSERT_TRUE(BuildProgramsOf(project, c.Desktop).has_value());
    const std::filesystem::path build = project.Path() / "build";
    for (const std::string& program : c.Built) {
      EXPECT_TRUE(std::filesystem::exists(build / program)) << program;
    }
    // quillbrook must be built exactly when the project declares it.
    EXPECT_EQ(std::filesystem::exists(build / "quillbrook"), c.Desktop);
    EXPECT_FALSE(std::filesystem::exists(build / "test_something"));
    EXPECT_FALSE(std::filesystem::exists(build / "bench_something"));
  }
}

TEST(RunScriptTest, shouldBuildOnlyTheProgramsWhenRunAndEverythingWhenTested) {
  const std::string run = testsupport::ReadFile(kSource / "run");
  // The trailing space in "qb_build build " keeps it from matching inside "qb_build_programs build
  // ".
  EXPECT_NE(run.find("qb_build_programs build "), std::string::npos);
  EXPECT_EQ(run.find("qb_build build "), std::string::npos);
  const std::string test = testsupport::ReadFile(kSource / "test");
  EXPECT_NE(test.find("qb_build build "), std::string::npos);
}

}  // namespace
