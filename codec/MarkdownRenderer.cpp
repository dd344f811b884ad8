#include "MarkdownRenderer.h"
namespace mrencrypt { std::string RenderMarkdownHtml(std::string_view text) { return text.empty() ? std::string() : "<p>" + std::string(text) + "</p>"; } }
