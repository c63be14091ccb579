// Writes simboard's man page from its template: simboard_man_page TEMPLATE OUTPUT VERSION.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "man_page.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: simboard_man_page TEMPLATE OUTPUT VERSION\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A file that could not be opened has its fail bit set without the end-of-file bit; an empty
  // file that opens passes.
  if (!in.good() && !in.eof()) {
    std::cerr << "simboard_man_page: cannot read " << argv[1] << '\n';
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << simboard::man_page(text, argv[3]);
  // Closing flushes the buffer, so a late write error shows in the stream state tested next.
  out.close();
  if (!out) {
    std::cerr << "simboard_man_page: cannot write " << argv[2] << '\n';
    return 1;
  }
  return 0;
}
