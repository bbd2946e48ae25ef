#include "reference.hpp"

#include <string_view>

namespace qel::json_api {
namespace {

constexpr std::string_view kPreamble = R"(# JSON methods

<!-- Written by json_methods_doc from the method table; do not edit by hand. Rewrite it with
     `cmake --build build --target json-methods-doc`; the test json_methods_doc_current fails
     while it differs. -->

`JsonApi::call` (`qel/json_api.hpp`) and `qel_json_api_call` (`qelcore.h`) run one of these
methods by its name, matched exactly. The arguments are the text of one JSON object; an empty
text (or only white space) is an object without members. A method reads the members listed
below, in that order, and ignores any others; of a member given twice the last one counts. The
answer is compact JSON text.

A call fails with

- invalid JSON, when the arguments text does not parse;
- invalid arguments: `arguments must be a JSON object`, `missing argument <name>` or
  `argument <name>: <why its value does not read>`;
- unknown method, when no method has the name (judged after the arguments text);
- unknown handle, when a handle names no live object of the kind the method takes;
- or the failure of the operation itself (invalid message, invalid binary payload, invalid
  profile).

The first argument that fails ends the call. A required argument given as null is read like
any other value; an optional one given as null is absent.
)";

// A table cell: the text with '|' escaped.
std::string cell(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '|')
      out += '\\';
    out += c;
  }
  return out;
}

void write_method(std::string& out, const MethodRow& row) {
  out += "\n### `";
  out += row.name;
  out += "`\n\n";
  out += row.summary;
  out += "\n\n";
  if (row.arguments.empty()) {
    out += "No arguments.\n";
    return;
  }
  out += "| Argument | Value | Presence |\n|---|---|---|\n";
  for (const ArgumentDoc& argument : row.arguments) {
    out += "| `" + cell(argument.name) + "` | " + cell(argument.type) + " | " +
           cell(argument.presence) + " |\n";
  }
}

}  // namespace

std::string method_reference(std::span<const MethodFamily> families) {
  std::string out(kPreamble);
  out += "\n## Methods\n\n";
  for (const MethodFamily& family : families) {
    out += "- ";
    const char* separator = "";
    for (const MethodRow& row : *family.rows) {
      out += separator;
      out += "[`";
      out += row.name;
      out += "`](#";
      // GitHub's anchor for a heading "`keys.names`": lower case, the dot dropped.
      for (char c : row.name) {
        if (c != '.')
          out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      }
      out += ")";
      separator = ", ";
    }
    out += "\n";
  }
  for (const MethodFamily& family : families) {
    out += "\n## Family `";
    out += family.name;
    out += "`\n";
    for (const MethodRow& row : *family.rows)
      write_method(out, row);
  }
  return out;
}

}  // namespace qel::json_api
