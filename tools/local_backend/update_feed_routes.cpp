#include "routes.h"
#include "server.h"
#include "state.h"

namespace solvane::local_backend {

namespace {

// An appcast whose newest item is the version this build already has, so an update check
// against the local backend finds nothing to install.
constexpr const char kAppcast[] = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>SOLVANE</title>
    <description>Updates of SOLVANE for Windows</description>
    <language>en</language>
    <item>
      <title>Version 1.2.1</title>
      <pubDate>Mon, 14 Dec 2026 09:00:00 +0000</pubDate>
      <sparkle:releaseNotesLink>/updates/notes-1.2.1.html</sparkle:releaseNotesLink>
      <enclosure url="/updates/solvane-1.2.1-setup.exe"
                 sparkle:version="1.2.1+6"
                 sparkle:shortVersionString="1.2.1"
                 sparkle:os="windows"
                 length="0"
                 type="application/octet-stream" />
    </item>
  </channel>
</rss>
)";

} // namespace

void registerUpdateFeedRoutes(Server& server, BackendState&) {
    server.route("GET", "/updates/appcast-windows.xml", [](const Request&) {
        return Response::text(200, kAppcast, "application/xml; charset=utf-8");
    });
}

} // namespace solvane::local_backend
