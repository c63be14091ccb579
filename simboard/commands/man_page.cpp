/*
 * Expands a man page template line by line. A line that is exactly a placeholder is replaced by
 * roff text generated from the verb and option tables, so the page follows the parser's own data.
 * Other lines are copied with the version filled in; they are taken to be roff already and are not
 * escaped.
 */
#include "man_page.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cctype>
#include <vector>

#include "option_table.hpp"

namespace simboard {

namespace {

// Text as roff prints it: hyphens as minus signs (options are typed so), backslashes escaped.
std::string roff(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '-') out += "\\-";
    else if (c == '\\') out += "\\e";
    else out += c;
  }
  return out;
}

// A help line as a sentence: capital first, full stop last.
std::string sentence(std::string text) {
  // The cast matters because toupper is undefined for a negative char other than EOF.
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (!text.ends_with('.')) text += '.';
  return roff(text);
}

// ".BI --name " VALUE"" with a NAME=FILE value alternating italic and bold round its '='.
std::string option_heading(const Option& o) {
  if (o.value.empty()) return fmt::format(".B {}\n", roff(o.name));
  const std::size_t equals = o.value.find('=');
  // .BI joins its arguments without a space, so the space goes inside the quotes: --load gives .BI
  // \-\-load " ADDR".
  if (equals == std::string_view::npos) return fmt::format(".BI {} \" {}\"\n", roff(o.name), roff(o.value));
  return fmt::format(".BI {} \" {}\" = {}\n", roff(o.name), roff(o.value.substr(0, equals)),
                     roff(o.value.substr(equals + 1)));
}

std::string synopsis() {
  std::string out;
  for (const Verb& verb : verbs()) {
    out += fmt::format(".B simboard {}\n.I IMAGE\n", verb.name);
    for (const Option& o : options()) {
      if (!(o.verbs & verb.bit)) continue;
      if (o.value.empty()) out += fmt::format(".RB [ {} ]\n", roff(o.name));
      else out += fmt::format(".RB [ {}\n.IR {} ]\n", roff(o.name), roff(o.value));
    }
    out += ".br\n";
  }
  return out +
         ".B simboard help\n.I COMMAND\n|\n.I COMMAND\n.B \\-\\-help\n.br\n"
         ".B simboard \\-\\-help\n|\n.B \\-\\-version\n";
}

std::string option_entries() {
  std::string out;
  for (const Option& o : options()) {
    std::vector<std::string> notes;
    // Being shared by run and serve is the usual case and gets no note. For --passes the notes are
    // "run" and "default 1000", giving "Loop passes to run (run; default 1000)."
    if (o.verbs != (kRun | kServe)) notes.push_back(verb_names(o.verbs));
    if (!o.default_value.empty()) notes.push_back(fmt::format("default {}", o.default_value));
    std::string text(o.help);
    if (!notes.empty()) text += fmt::format(" ({})", fmt::join(notes, "; "));
    out += ".TP\n" + option_heading(o) + sentence(text) + '\n';
  }
  return out;
}

}  // namespace

std::string man_page(std::string_view template_text, std::string_view version) {
  std::string out;
  while (!template_text.empty()) {
    // A last line without a newline makes find return npos; the two min calls then take the rest
    // and keep remove_prefix within the text.
    const std::size_t end = std::min(template_text.find('\n'), template_text.size());
    std::string line(template_text.substr(0, end));
    template_text.remove_prefix(std::min(end + 1, template_text.size()));
    if (line == "@SYNOPSIS@") out += synopsis();
    else if (line == "@OPTIONS@") out += option_entries();
    else {
      // 17 is the length of the placeholder; the search repeats until the line holds none.
      for (std::size_t at; (at = line.find("@PROJECT_VERSION@")) != std::string::npos;) line.replace(at, 17, version);
      out += line + '\n';
    }
  }
  return out;
}

}  // namespace simboard
