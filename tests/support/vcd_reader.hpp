// A reader of the Value Change Dump files that simboard writes (IEEE 1364
// section 18: declarations, then #time stamps with scalar or b-vector changes),
// for checking them independently of the writer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace run_test {

struct VcdVariable {
  std::string type;  // "integer", "wire"
  int width = 0;
  std::string name;
};

struct VcdDump {
  std::string timescale;
  std::map<std::string, VcdVariable> variables;  // by identifier code
  // Every value change, by time and then by variable name, as unsigned bits.
  std::map<std::uint64_t, std::map<std::string, std::uint64_t>> changes;

  // The value `name` holds at `time`: its last change at or before it.
  std::optional<std::int64_t> value_at(const std::string& name, std::uint64_t time) const {
    std::optional<std::int64_t> value;
    int width = 0;
    for (const auto& [code, v] : variables)
      if (v.name == name) width = v.width;
    for (const auto& [t, values] : changes) {
      if (t > time) break;
      if (const auto it = values.find(name); it != values.end()) {
        const std::uint64_t sign = std::uint64_t{1} << (width - 1);
        value = static_cast<std::int64_t>((it->second ^ sign) - sign);  // two's complement in `width` bits
      }
    }
    return value;
  }
};

// nullopt when the text breaks the grammar that these files use.
inline std::optional<VcdDump> read_vcd(const std::string& text) {
  VcdDump dump;
  std::istringstream in(text);
  std::string word;
  bool definitions = true;
  std::optional<std::uint64_t> time;
  auto skip_to_end = [&](std::string* collected) {
    std::string w;
    while (in >> w && w != "$end")
      if (collected) *collected += (collected->empty() ? "" : " ") + w;
    return w == "$end";
  };
  while (in >> word) {
    if (definitions) {
      if (word == "$var") {
        VcdVariable v;
        std::string code;
        if (!(in >> v.type >> v.width >> code >> v.name) || v.width < 1 || v.width > 64 || !skip_to_end(nullptr))
          return std::nullopt;
        dump.variables[code] = v;
      } else if (word == "$timescale") {
        if (!skip_to_end(&dump.timescale)) return std::nullopt;
      } else if (word == "$enddefinitions") {
        if (!skip_to_end(nullptr)) return std::nullopt;
        definitions = false;
      } else if (word.starts_with("$")) {
        if (!skip_to_end(nullptr)) return std::nullopt;
      } else {
        return std::nullopt;
      }
    } else if (word.starts_with("#")) {
      const std::uint64_t t = std::stoull(word.substr(1));
      if (time && t < *time) return std::nullopt;  // time never goes back
      time = t;
      dump.changes[t];
    } else if (word == "$dumpvars" || word == "$end") {
    } else if (word.starts_with("b")) {
      std::string code;
      if (!time || !(in >> code) || !dump.variables.contains(code)) return std::nullopt;
      const std::string bits = word.substr(1);
      if (bits.empty() || bits.size() > static_cast<std::size_t>(dump.variables[code].width) ||
          bits.find_first_not_of("01") != std::string::npos)
        return std::nullopt;
      dump.changes[*time][dump.variables[code].name] = std::stoull(bits, nullptr, 2);
    } else {
      return std::nullopt;
    }
  }
  if (definitions) return std::nullopt;
  return dump;
}

}  // namespace run_test
