// Reading the line-based fixtures of the text tests: whitespace-separated
// fields, '#' comment lines, hex byte strings and comma-separated hex units.
#ifndef TESTS_SUPPORT_TEXT_FIXTURE_LINES_H
#define TESTS_SUPPORT_TEXT_FIXTURE_LINES_H

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace textfix {

inline std::vector<std::vector<std::string>> ReadFields(const std::string &path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::vector<std::string> row;
    std::string f;
    while (fields >> f) row.push_back(f);
    rows.push_back(row);
  }
  return rows;
}

inline std::string HexBytes(const std::string &hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
  return out;
}

// "=" stands for an empty list.
inline std::vector<uint16_t> HexUnits(const std::string &list) {
  std::vector<uint16_t> out;
  if (list == "=") return out;
  std::istringstream in(list);
  std::string item;
  while (std::getline(in, item, ','))
    out.push_back(static_cast<uint16_t>(std::strtoul(item.c_str(), nullptr, 16)));
  return out;
}

}  // namespace textfix

#endif  // TESTS_SUPPORT_TEXT_FIXTURE_LINES_H
