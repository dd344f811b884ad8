// The Markdown renderer of the record codec: classic Markdown (no extensions) to an HTML fragment.
#pragma once

#include "ContentCodec.h"

#include <string_view>

namespace mrencrypt {

// HTML fragment for `text`, in a malloc block so that the export hands it over without another copy; null
// for the empty fragment. Raw HTML in the text passes through; input nested deeper than 16 levels renders
// too, with the markers beyond that depth kept as plain text.
MallocText RenderMarkdownHtml(std::string_view text);

} // namespace mrencrypt
