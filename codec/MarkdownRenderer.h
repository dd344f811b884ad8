#pragma once
#include <string>
#include <string_view>
namespace mrencrypt { std::string RenderMarkdownHtml(std::string_view text); }
