// The reference of the JSON methods, written from the method table so that it cannot drift.
#pragma once

#include <span>
#include <string>

#include "method_table.hpp"

namespace qel::json_api {

// The Markdown reference of every method of `families`: its name, what it answers and its
// arguments in the order they are read.
std::string method_reference(std::span<const MethodFamily> families);

}  // namespace qel::json_api
