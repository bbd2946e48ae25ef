// Comparing texts as people read them: canonically equivalent spellings (a precomposed "é" and
// "e" followed by a combining acute accent) are the same text.
#pragma once

#include <string>
#include <string_view>

namespace qel::host::base {

// Any thread. UTF-8 in; case and accents still count.
bool canonicallyEqual(std::string_view a, std::string_view b);

// Any thread. Every letter lowercased by the full mapping (one letter may become several).
std::string lowercased(std::string_view text);

// Any thread. Negative, 0 or positive as `a` sorts before, with or after `b` in the user's
// language, letter case aside: "Alpha" before "beta", "alpha" the same as "Alpha".
int compareIgnoringCase(std::string_view a, std::string_view b);

}  // namespace qel::host::base
