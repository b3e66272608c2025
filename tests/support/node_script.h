// Runs a node script over an input file, for the tests that take ECMAScript's own
// behaviour (node's RegExp, JSON.parse) as the yardstick.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace node_script {

// node's path, or an empty path when it is not installed.
inline std::filesystem::path nodePath() {
  if (access("/usr/bin/node", X_OK) == 0) return "/usr/bin/node";
  if (const char* path = std::getenv("PATH")) {
    const std::string dirs = path;
    std::size_t from = 0;
    while (from <= dirs.size()) {
      const std::size_t to = std::min(dirs.find(':', from), dirs.size());
      const std::filesystem::path candidate =
          std::filesystem::path(dirs.substr(from, to - from)) / "node";
      if (!candidate.parent_path().empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
      from = to + 1;
    }
  }
  return {};
}

// What `script` prints when given a file holding `input`; nullopt when node is missing
// or the script cannot be started.
inline std::optional<std::string> run(const char* script, const std::string& input) {
  const std::filesystem::path node = nodePath();
  if (node.empty()) return std::nullopt;
  char name[] = "/tmp/node_script_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return std::nullopt;
  close(fd);
  std::ofstream(name, std::ios::binary) << input;
  const std::string command = node.string() + " " + script + " " + name;
  std::optional<std::string> output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    output.emplace();
    char buffer[65536];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
    pclose(pipe);
  }
  std::filesystem::remove(name);
  return output;
}

}  // namespace node_script
