/*
 * Parses a compiled-in text list of public mail provider domains once, on first use, into a set of
 * canonical names plus the source text that names where the list comes from. Every public function
 * reads through list(), so whichever is called first pays for the parse.
 * listedPublicMailDomainDocument answers public_mail_domains/<domain> paths for listed domains
 * with one shared document built on first request.
 */
#include "public_mail_domains.h"

#include <chrono>
#include <sstream>

#include "identity/identity.h"
#include "state.h"

extern const char kPublicMailDomainsText[];

namespace solvane::local_backend {

namespace {

struct List {
    std::set<std::string> domains;
    std::string source;
};

const List& list() {
    static const List parsed = [] {
        List l;
        std::istringstream lines(kPublicMailDomainsText);
        const std::string marker = "npm package ";
        for (std::string line; std::getline(lines, line);) {
            if (line.empty()) {
                continue;
            }
            if (line.front() == '#') {
                // Only the first comment line containing the marker sets source, to the rest of
                // that line after "npm package "; later marker lines are ignored.
                if (const auto at = line.find(marker); at != std::string::npos && l.source.empty()) {
                    l.source = line.substr(at + marker.size());
                }
                continue;
            }
            // Held in the one canonical form every domain is compared in; the list is written in
            // it already (scripts/update-public-mail-domains checks), this keeps it so.
            const auto domain = identity::normalizeDomain(line);
            // Lines that do not normalize to a valid domain are dropped without notice.
            if (domain.valid()) {
                l.domains.insert(domain.name);
            }
        }
        return l;
    }();
    return parsed;
}

} // namespace

const std::set<std::string>& publicMailDomains() {
    return list().domains;
}

bool isPublicMailDomain(const std::string& domain) {
    const auto canonical = identity::normalizeDomain(domain);
    return canonical.valid() && publicMailDomains().contains(canonical.name);
}

const std::string& publicMailDomainsSource() {
    return list().source;
}

const Document* listedPublicMailDomainDocument(const std::string& path) {
    static const std::string prefix = "public_mail_domains/";
    // The rest of the path is compared as written, without normalizing, so it must already be in
    // canonical form to be found.
    if (path.rfind(prefix, 0) != 0 || !publicMailDomains().contains(path.substr(prefix.size()))) {
        return nullptr;
    }
    // One document serves every listed domain; its timestamps are taken at the first matching
    // request and stay the same afterwards.
    static const Document listed = [] {
        Document doc;
        doc.fields = {{"list", fs::string(publicMailDomainsSource())}};
        doc.createTime = doc.updateTime = BackendState::toRfc3339(std::chrono::system_clock::now());
        return doc;
    }();
    return &listed;
}

} // namespace solvane::local_backend
