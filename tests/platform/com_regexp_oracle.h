// Runs regular-expression cases through "VBScript.RegExp" and through node's RegExp (the
// oracle, regexp_oracle.js), giving both outcomes in one JSON shape:
//   {"error": true}  or
//   {"error": false, "matches": [{"value", "index", "groups": [text or null]}], "replaced"}
// Texts cross as UTF-16 on both sides (UTF-8 in the cases), so characters outside GBK
// can be tried too.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace regexp_oracle {

struct Case {
  std::string pattern;  // UTF-8, as written in ECMAScript source between slashes
  std::string subject;
  bool ignoreCase = false;
  bool multiline = false;
  bool global = true;
  std::string replacement = "<$&>";
};

nlohmann::json caseJson(const Case& c);

// Empty when node is not installed.
std::filesystem::path nodePath();

// node's outcome for every case, in order; null when node could not be run.
nlohmann::json runNode(const std::vector<Case>& cases);

// Our outcome. Needs COM initialised on the calling thread.
nlohmann::json runLayer(const Case& c);

std::u16string utf16(std::string_view utf8);
std::string utf8(std::u16string_view units);

}  // namespace regexp_oracle
