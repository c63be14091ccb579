/*
 * Looks up variables by qualified name in the image's debugging information. open builds a Session
 * that holds the file, the libdw handle and the type decoder for all later calls. A lookup splits
 * the name at "::", gathers matching entries from every unit, prefers one with a location, settles
 * the address and finally decodes the type. The address comes from the DWARF location or, for a
 * bare declaration, from the ELF symbol table. names walks the same tree to list candidates.
 */
#include "dwarf_variables.hpp"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "dwarf_die.hpp"
#include "dwarf_types.hpp"
#include "unique_fd.hpp"

namespace simboard {

namespace {

using dwarf::children;
using dwarf::string_attribute;

struct DwarfEnd {
  void operator()(Dwarf* dwarf) const { dwarf_end(dwarf); }
};

// The address of a variable located by a single DW_OP_addr.
std::optional<std::uint32_t> fixed_address(Dwarf_Die& variable) {
  Dwarf_Attribute attribute;
  Dwarf_Op* ops = nullptr;
  std::size_t count = 0;
  // A frame local (DW_OP_fbreg), a register variable and one with an empty location expression all
  // fail these tests, since only a lone DW_OP_addr gives an address that holds for the whole run.
  if (!dwarf_attr(&variable, DW_AT_location, &attribute) || dwarf_getlocation(&attribute, &ops, &count) != 0 ||
      count != 1 || ops[0].atom != DW_OP_addr)
    return std::nullopt;
  return static_cast<std::uint32_t>(ops[0].number);
}

// Variables named by `path` inside `scope`: the last component is the variable,
// the ones before it name the routines or namespaces around it. Lexical blocks
// are looked through.
void collect_variables(Dwarf_Die& scope, std::span<const std::string_view> path, std::vector<Dwarf_Die>& found) {
  for (Dwarf_Die& child : children(scope)) {
    const int tag = dwarf_tag(&child);
    // A block has no name to match, so the path is passed on whole: a static in an inner block of
    // func2 is still found as "func2::fstatic".
    if (tag == DW_TAG_lexical_block) {
      collect_variables(child, path, found);
    } else if (path.size() == 1) {
      // With one component left, routines and namespaces are not entered, so "fstatic" alone does
      // not find the static of func2.
      if (tag == DW_TAG_variable && string_attribute(child, DW_AT_name) == path[0]) found.push_back(child);
    } else if ((tag == DW_TAG_subprogram || tag == DW_TAG_namespace) && string_attribute(child, DW_AT_name) == path[0]) {
      // One component is used up per level: "func2", "fstatic" becomes "fstatic" inside the
      // routine. The path never gets empty, because the last component is handled by the branch
      // above.
      collect_variables(child, path.subspan(1), found);
    }
  }
}

// The qualified names of the variables in `scope` and in the routines and
// namespaces inside it, the ones in a routine's frame or registers too (find tells
// them apart).
void collect_names(Dwarf_Die& scope, const std::string& prefix, std::vector<std::string>& names) {
  for (Dwarf_Die& child : children(scope)) {
    const int tag = dwarf_tag(&child);
    const std::string_view name = string_attribute(child, DW_AT_name);
    if (tag == DW_TAG_lexical_block) {
      collect_names(child, prefix, names);
    } else if (tag == DW_TAG_variable && !name.empty()) {
      std::string qualified = prefix + std::string(name);
      // The same external variable may be declared in many units. A linear search drops the
      // repeats and keeps the order of first appearance.
      if (std::ranges::find(names, qualified) == names.end()) names.push_back(std::move(qualified));
    } else if ((tag == DW_TAG_subprogram || tag == DW_TAG_namespace) && !name.empty()) {
      // The prefix grows from "" to "func2::", so the names come out in the spelling that
      // split_scopes takes apart.
      collect_names(child, prefix + std::string(name) + "::", names);
    }
  }
}

// Returns at least one part, and the parts are views into the caller's string. Empty components
// are kept: "::a" gives "" and "a", which lets look_up refuse the name.
std::vector<std::string_view> split_scopes(std::string_view name) {
  std::vector<std::string_view> parts;
  for (std::size_t at = name.find("::"); at != std::string_view::npos; at = name.find("::")) {
    parts.push_back(name.substr(0, at));
    name.remove_prefix(at + 2);
  }
  parts.push_back(name);
  return parts;
}

}  // namespace

struct DwarfVariables::Session {
  Session(UniqueFd fd, std::unique_ptr<Dwarf, DwarfEnd> handle) : file(std::move(fd)), dwarf(std::move(handle)) {}

  UniqueFd file;  // outlives the handle that reads through it
  std::unique_ptr<Dwarf, DwarfEnd> dwarf;
  // The cache inside is keyed by entry offset, which means something only within one handle, so
  // the decoder lives and ends with that handle.
  dwarf::TypeDecoder types;
};

DwarfVariables::DwarfVariables(std::unique_ptr<Session> session) : session_(std::move(session)) {}
// These are defaulted here and not in the header because unique_ptr needs the complete Session to
// destroy it. A moved-from object has no session, so find and names must not be called on it.
DwarfVariables::DwarfVariables(DwarfVariables&&) noexcept = default;
DwarfVariables& DwarfVariables::operator=(DwarfVariables&&) noexcept = default;
DwarfVariables::~DwarfVariables() = default;

std::expected<DwarfVariables, std::string> DwarfVariables::open(const std::filesystem::path& image) {
  // The leading "::" picks the POSIX call; a plain open would name this member function.
  UniqueFd file(::open(image.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::unexpected(fmt::format("{}: {}", image.string(), std::strerror(errno)));
  std::unique_ptr<Dwarf, DwarfEnd> handle(dwarf_begin(file.get(), DWARF_C_READ));
  if (!handle)
    return std::unexpected(fmt::format("{}: no debugging information ({})", image.string(), dwarf_errmsg(-1)));
  return DwarfVariables(std::make_unique<Session>(std::move(file), std::move(handle)));
}

std::expected<DebugVariable, std::string> DwarfVariables::find(std::string_view qualified_name,
                                                               const ElfImage& symbols) {
  // Damage can surface at any depth of the walk or of the type decoding, so it travels as an
  // exception and becomes an error value only here.
  try {
    return look_up(qualified_name, symbols);
  } catch (const dwarf::Unreadable& e) {
    return std::unexpected(
        fmt::format("the debugging information is unreadable ({}): cannot look up '{}'", e.what(), qualified_name));
  }
}

std::expected<DebugVariable, std::string> DwarfVariables::look_up(std::string_view qualified_name,
                                                                  const ElfImage& symbols) {
  const auto path = split_scopes(qualified_name);
  if (std::ranges::any_of(path, &std::string_view::empty))
    return std::unexpected(fmt::format("'{}' is not a variable name", qualified_name));

  std::vector<Dwarf_Die> found;
  Dwarf_CU* unit = nullptr;
  Dwarf_Die unit_die;
  int status = 0;
  // dwarf_get_units returns 0 for each unit, 1 after the last and -1 on failure. The loop does not
  // stop at the first match, because a declaration in one unit may come before the definition in
  // another.
  while ((status = dwarf_get_units(session_->dwarf.get(), unit, &unit, nullptr, nullptr, &unit_die, nullptr)) == 0)
    collect_variables(unit_die, path, found);
  if (status < 0) throw dwarf::Unreadable();
  // Damage libdw does not notice (names turned empty, say) still loses a variable
  // that the symbol table has.
  if (found.empty() && symbols.symbol(qualified_name))
    return std::unexpected(fmt::format(
        "'{}' is in the symbol table but not in the debugging information, which is unreadable or incomplete",
        qualified_name));
  if (found.empty()) return std::unexpected(fmt::format("no variable '{}' in the image", qualified_name));

  // The definition wins over declarations; a declaration alone has its storage
  // elsewhere (in a unit without debugging information) and its name in the symbols.
  const auto defined = std::ranges::find_if(found, [](Dwarf_Die& d) { return dwarf_hasattr(&d, DW_AT_location); });
  Dwarf_Die& die = defined != found.end() ? *defined : found.front();
  std::optional<std::uint32_t> address;
  if (defined != found.end()) {
    address = fixed_address(die);
    if (!address)
      return std::unexpected(fmt::format("'{}' has no fixed address (a local in a frame or a register)", qualified_name));
  } else {
    std::string_view symbol = string_attribute(die, DW_AT_linkage_name);
    // C++ entries carry the mangled name that the symbol table uses. Without one the plain last
    // component is the symbol, so "func1::counter" is looked up as "counter".
    if (symbol.empty()) symbol = path.back();
    const auto entry = symbols.symbol(symbol);
    if (!entry) return std::unexpected(fmt::format("'{}' is declared but has no storage in the image", qualified_name));
    address = entry->value;
  }
  try {
    // The type is decoded last, once the address is known. libdw's integrating lookup also follows
    // a definition to the declaration it refers to, so a type given only there is found.
    return DebugVariable{std::string(qualified_name), *address, session_->types.target_type(die)};
  } catch (const dwarf::UnsupportedType& e) {
    return std::unexpected(fmt::format("'{}' cannot be shown: {}", qualified_name, e.what()));
  }
}

// Walks all units anew on each call. A name in the list can still be refused by find, for instance
// when it belongs to a frame local.
std::vector<std::string> DwarfVariables::names() {
  std::vector<std::string> names;
  Dwarf_CU* unit = nullptr;
  Dwarf_Die unit_die;
  while (dwarf_get_units(session_->dwarf.get(), unit, &unit, nullptr, nullptr, &unit_die, nullptr) == 0)
    collect_names(unit_die, "", names);
  return names;
}

}  // namespace simboard
