#pragma once
// A directory of each test's own under the build tree (MIZUTORI_TEST_TMP,
// set by the test target), emptied when the test asks for it, and files in it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace testfiles {

inline std::filesystem::path FreshTestDir() {
  const std::filesystem::path dir = std::filesystem::path(MIZUTORI_TEST_TMP) /
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Writes `bytes` to dir/name and returns the file's path.
inline std::string WriteTestFile(const std::filesystem::path& dir, const std::string& name,
                                 std::string_view bytes) {
  const std::filesystem::path path = dir / name;
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

}  // namespace testfiles
