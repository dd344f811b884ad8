// The Markdown renderer of the record codec: classic Markdown (no extensions) to an HTML fragment.
#pragma once

#include <string>
#include <string_view>

namespace mrencrypt {

// HTML fragment for `text`; empty for empty input. Raw HTML in the text passes through; input nested
// deeper than 16 levels renders too, with the markers beyond that depth kept as plain text.
std::string RenderMarkdownHtml(std::string_view text);

} // namespace mrencrypt
