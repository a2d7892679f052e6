/*
 * Serves the update feed. GET /updates/appcast-windows.xml renders state.updateReleases as a
 * Sparkle appcast. GET /updates/{file} returns the installer bytes of the release whose
 * installerName equals the path segment. Each enclosure in the appcast points at
 * /updates/<installerName>, which the file route answers, so both routes read the same names. Both
 * handlers hold state.mutex, so a test that replaces updateReleases under the lock is seen whole
 * by the next request.
 */
#include "routes.h"
#include "server.h"
#include "state.h"

namespace solvane::local_backend {

namespace {

// The appcast in Sparkle's form, one item per release of the state.
std::string appcast(const std::vector<UpdateRelease>& releases) {
    std::string xml = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>SOLVANE</title>
    <description>Updates of SOLVANE for Windows</description>
    <language>en</language>
)";
    for (const UpdateRelease& release : releases) {
        // Escaped once and reused in the title, the notes link and the shortVersionString
        // attribute.
        const std::string shortVersion = escapeMarkup(release.shortVersion);
        xml += "    <item>\n      <title>Version " + shortVersion + "</title>\n";
        xml += "      <pubDate>Mon, 14 Dec 2026 09:00:00 +0000</pubDate>\n";
        xml += "      <sparkle:releaseNotesLink>/updates/notes-" + shortVersion +
               ".html</sparkle:releaseNotesLink>\n";
        xml += "      <enclosure url=\"/updates/" + escapeMarkup(release.installerName) + "\"\n";
        xml += "                 sparkle:version=\"" + escapeMarkup(release.version) + "\"\n";
        xml += "                 sparkle:shortVersionString=\"" + shortVersion + "\"\n";
        xml += "                 sparkle:os=\"windows\"\n";
        // An empty signature leaves the attribute out entirely instead of announcing an empty
        // value.
        if (!release.edSignature.empty()) {
            xml += "                 sparkle:edSignature=\"" + escapeMarkup(release.edSignature) + "\"\n";
        }
        // The length is the installer's byte count, so the default release, whose bytes are empty,
        // announces length="0".
        xml += "                 length=\"" + std::to_string(release.installer.size()) + "\"\n";
        xml += "                 type=\"application/octet-stream\" />\n    </item>\n";
    }
    xml += "  </channel>\n</rss>\n";
    return xml;
}

} // namespace

void registerUpdateFeedRoutes(Server& server, BackendState& state) {
    // Registered first: the feed's own route, registered later, wins for its path.
    server.route(
        "GET", "/updates/{file}",
        [&state](const Request& request) {
            // The lock is held while scanning, because updateReleases can be replaced under the
            // same mutex.
            const std::lock_guard lock(state.mutex);
            const std::string& file = request.params.at("file");
            for (const UpdateRelease& release : state.updateReleases) {
                // Names are compared as exact text and the first matching release wins; when
                // nothing matches, the answer is 404.
                if (release.installerName == file) {
                    return Response::text(200, release.installer, "application/octet-stream");
                }
            }
            return Response::text(404, "no such file");
        },
        RouteOptions::bodiless());
    server.route(
        "GET", "/updates/appcast-windows.xml",
        [&state](const Request&) {
            const std::lock_guard lock(state.mutex);
            // The XML is rebuilt from the current releases on every request, so a change to
            // updateReleases shows at once.
            return Response::text(200, appcast(state.updateReleases), "application/xml; charset=utf-8");
        },
        RouteOptions::bodiless());
}

} // namespace solvane::local_backend
