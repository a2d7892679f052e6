#pragma once

#include <QString>

namespace solvane {

// Renders GitHub Flavored Markdown (tables, strikethrough, autolinks, task lists) to HTML with
// cmark-gfm in its safe mode: raw HTML in the text is left out and links with script or data
// addresses lose their target, so pasted answers carry no active content.
QString gfmToHtml(const QString& markdown);

} // namespace solvane
