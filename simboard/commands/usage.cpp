// The help texts, made from the option table: the whole command line's, and one
// command's with only the options it takes.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "cli.hpp"
#include "option_table.hpp"
#include "text.hpp"

namespace simboard {

namespace {

constexpr std::size_t kWidth = 80;
constexpr std::size_t kHelpColumn = 20;  // where an option's help begins

// Appends the words to `out`, whose last line is `column` wide, one space apart,
// breaking lines before kWidth columns; a continuation line starts at `indent`.
void wrap(std::string& out, std::span<const std::string_view> words, std::size_t column, std::size_t indent) {
  for (std::size_t w = 0; w < words.size(); ++w) {
    if (w > 0 && column + 1 + words[w].size() > kWidth) {
      out += '\n' + std::string(indent, ' ');
      column = indent;
    } else if (w > 0) {
      out += ' ';
      ++column;
    }
    out += words[w];
    column += words[w].size();
  }
  out += '\n';
}

std::string synopsis(const Option& o) {
  return o.value.empty() ? fmt::format("[{}]", o.name) : fmt::format("[{} {}]", o.name, o.value);
}

void synopsis_lines(std::string& out, const Verb& verb) {
  std::vector<std::string> parts = {fmt::format("{} simboard {} IMAGE", out.empty() ? "usage:" : "      ", verb.name)};
  for (const Option& o : options())
    if (o.verbs & verb.bit) parts.push_back(synopsis(o));
  const std::vector<std::string_view> words(parts.begin(), parts.end());
  wrap(out, words, 0, words.front().size() + 1);
}

// The options that `verbs` take; the commands of each named where they are not all of `verbs`.
void option_lines(std::string& out, unsigned verbs) {
  for (const Option& o : options()) {
    if (!(o.verbs & verbs)) continue;
    std::string head = fmt::format("  {}{}{}", o.name, o.value.empty() ? "" : " ", o.value);
    std::vector<std::string> notes;
    if ((o.verbs & verbs) != verbs) notes.push_back(verb_names(o.verbs));
    if (!o.default_value.empty()) notes.push_back(fmt::format("default {}", o.default_value));
    std::string text(o.help);
    if (!notes.empty()) text += fmt::format(" ({})", fmt::join(notes, "; "));
    if (head.size() + 1 > kHelpColumn) {
      out += head + '\n';
      head.clear();
    }
    head.resize(kHelpColumn, ' ');
    out += head;
    wrap(out, words_of(text), kHelpColumn, kHelpColumn);
  }
}

std::string closing_note() {
  std::string out = "\n";
  wrap(out, words_of("Numbers are decimal or 0x-prefixed hexadecimal; an option's value follows it as the next "
                     "word or after '=' (--load=0x10000)."),
       0, 0);
  return out;
}

}  // namespace

std::string usage(std::optional<CommandKind> command) {
  std::string out;
  if (command) {
    const Verb& verb = verb_of(*command);
    synopsis_lines(out, verb);
    std::string summary(verb.summary);
    summary[0] = static_cast<char>(std::toupper(summary[0]));
    out += fmt::format("\n{}.\n\n", summary);
    option_lines(out, verb.bit);
    return out + closing_note();
  }
  for (const Verb& verb : verbs()) synopsis_lines(out, verb);
  out += "       simboard help COMMAND | COMMAND --help\n"
         "       simboard --help | --version\n"
         "\n"
         "Runs a big-endian ARM showcase image on a simulated two-core board.\n"
         "\n";
  for (const Verb& verb : verbs()) out += fmt::format("  {:<9}  {}\n", verb.name, verb.summary);
  out += '\n';
  unsigned all = 0;
  for (const Verb& verb : verbs()) all |= verb.bit;
  option_lines(out, all & ~kList);
  return out + closing_note();
}

}  // namespace simboard
