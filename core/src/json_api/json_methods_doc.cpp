// Writes the JSON method reference (docs/json-methods.md) from the method table, or checks that
// the file says what the table does.
//   json_methods_doc               the reference on standard output
//   json_methods_doc --write FILE  the reference into FILE
//   json_methods_doc --check FILE  exit status 1 when FILE differs from the reference
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "method_table.hpp"
#include "reference.hpp"

int main(int argc, char** argv) {
  using namespace qel::json_api;
  const std::string reference = method_reference(method_families());
  if (argc == 1) {
    std::cout << reference;
    return 0;
  }
  const std::string_view mode = argv[1];
  if (argc != 3 || (mode != "--write" && mode != "--check")) {
    std::cerr << "usage: json_methods_doc [--write FILE | --check FILE]\n";
    return 2;
  }
  const std::string path = argv[2];
  if (mode == "--write") {
    std::ofstream file(path, std::ios::binary);
    file << reference;
    if (!file.flush()) {
      std::cerr << "json_methods_doc: cannot write " << path << "\n";
      return 1;
    }
    return 0;
  }
  std::ifstream file(path, std::ios::binary);
  const std::string current{std::istreambuf_iterator<char>(file), {}};
  if (current != reference) {
    std::cerr << path << " differs from the method table; rewrite it with\n"
              << "  cmake --build build --target json-methods-doc\n";
    return 1;
  }
  return 0;
}
