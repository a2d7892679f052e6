// The Firestore emulator's document routes (REST v1): get, patch with update masks and
// preconditions, create with a document id, delete. Values are checked to be well-formed typed
// values. Every request of a client is held to the project's security rules (firestore.rules,
// see security_rules.h) before anything else about the document is said, as Firestore does; a
// refusal is 403 PERMISSION_DENIED. The bearer "owner" is the backend itself (the emulator's
// convention) and is not bound by the rules.

#include "firebase_emulators.h"
#include "routes.h"
#include "security_rules.h"
#include "server.h"
#include "state.h"

#include <algorithm>
#include <regex>

namespace solvane::local_backend {

using nlohmann::ordered_json;

namespace {

const char* kDocumentsPattern = "/v1/projects/{project}/databases/{database}/documents/{path...}";

Response firestoreError(int code, const std::string& status, const std::string& message) {
    return Response::json(code, {{"error", {{"code", code}, {"message", message}, {"status", status}}}});
}

bool validSegments(const std::vector<std::string>& parts) {
    for (const auto& p : parts) {
        if (p.empty() || p == "." || p == ".." || p.size() > 1500) {
            return false;
        }
    }
    return true;
}

// Field paths: segments joined by ".", a segment with other characters in back-ticks.
std::vector<std::string> splitFieldPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string current;
    bool quoted = false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (quoted) {
            if (c == '\\' && i + 1 < path.size()) {
                current += path[++i];
            } else if (c == '`') {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == '`') {
            quoted = true;
        } else if (c == '.') {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(current);
    return parts;
}

bool validTimestamp(const std::string& text) {
    static const std::regex pattern(
        R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,9})?(Z|[+-]\d{2}:\d{2})$)");
    return std::regex_match(text, pattern);
}

bool validValue(const ordered_json& value);

bool validFields(const ordered_json& fields) {
    if (!fields.is_object()) {
        return false;
    }
    for (const auto& [name, value] : fields.items()) {
        if (name.empty() || !validValue(value)) {
            return false;
        }
    }
    return true;
}

bool validValue(const ordered_json& value) {
    if (!value.is_object() || value.size() != 1) {
        return false;
    }
    // The one member of a typed value; read through the object iterator, since a proxy from
    // items() would be a temporary gone before its key is read.
    const auto member = value.begin();
    const std::string& kind = member.key();
    const auto& v = member.value();
    if (kind == "nullValue") {
        return v.is_null() || v == "NULL_VALUE";
    }
    if (kind == "booleanValue") {
        return v.is_boolean();
    }
    if (kind == "integerValue") {
        static const std::regex integer(R"(^-?\d{1,19}$)");
        return (v.is_string() && std::regex_match(v.get<std::string>(), integer)) || v.is_number_integer();
    }
    if (kind == "doubleValue") {
        return v.is_number() || (v.is_string() && (v == "NaN" || v == "Infinity" || v == "-Infinity"));
    }
    if (kind == "stringValue" || kind == "bytesValue" || kind == "referenceValue") {
        return v.is_string();
    }
    if (kind == "timestampValue") {
        return v.is_string() && validTimestamp(v.get<std::string>());
    }
    if (kind == "geoPointValue") {
        return v.is_object();
    }
    if (kind == "arrayValue") {
        if (!v.is_object()) {
            return false;
        }
        if (!v.contains("values")) {
            return true;
        }
        if (!v["values"].is_array()) {
            return false;
        }
        for (const auto& item : v["values"]) {
            if (!validValue(item)) {
                return false;
            }
        }
        return true;
    }
    if (kind == "mapValue") {
        return v.is_object() && (!v.contains("fields") || validFields(v["fields"]));
    }
    return false;
}

const ordered_json* valueAt(const ordered_json& fields, const std::vector<std::string>& path) {
    const ordered_json* level = &fields;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (!level->is_object()) {
            return nullptr;
        }
        const auto it = level->find(path[i]);
        if (it == level->end()) {
            return nullptr;
        }
        if (i + 1 == path.size()) {
            return &*it;
        }
        if (!it->is_object() || !it->contains("mapValue")) {
            return nullptr;
        }
        const auto& map = (*it)["mapValue"];
        static const ordered_json empty = ordered_json::object();
        level = map.contains("fields") ? &map["fields"] : &empty;
    }
    return nullptr;
}

void setAt(ordered_json& fields, const std::vector<std::string>& path, const ordered_json& value) {
    ordered_json* level = &fields;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        ordered_json& entry = (*level)[path[i]];
        if (!entry.is_object() || !entry.contains("mapValue")) {
            entry = {{"mapValue", {{"fields", ordered_json::object()}}}};
        }
        if (!entry["mapValue"].contains("fields")) {
            entry["mapValue"]["fields"] = ordered_json::object();
        }
        level = &entry["mapValue"]["fields"];
    }
    (*level)[path.back()] = value;
}

void eraseAt(ordered_json& fields, const std::vector<std::string>& path) {
    ordered_json* level = &fields;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const auto it = level->find(path[i]);
        if (it == level->end() || !it->is_object() || !it->contains("mapValue") ||
            !(*it)["mapValue"].contains("fields")) {
            return;
        }
        level = &(*it)["mapValue"]["fields"];
    }
    level->erase(path.back());
}

bool isPrefix(const std::vector<std::string>& prefix, const std::vector<std::string>& path) {
    return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// Every field the body carries must be named by the mask (the real API refuses the rest).
bool coveredByMask(const ordered_json& fields, std::vector<std::string> at,
                   const std::vector<std::vector<std::string>>& mask) {
    for (const auto& [name, value] : fields.items()) {
        auto path = at;
        path.push_back(name);
        bool covered = false;
        bool descend = false;
        for (const auto& m : mask) {
            covered = covered || isPrefix(m, path);
            descend = descend || (m.size() > path.size() && isPrefix(path, m));
        }
        if (covered) {
            continue;
        }
        if (!descend || !value.contains("mapValue")) {
            return false;
        }
        const auto& map = value["mapValue"];
        if (map.contains("fields") && !coveredByMask(map["fields"], path, mask)) {
            return false;
        }
    }
    return true;
}

ordered_json documentJson(const std::string& project, const std::string& path, const Document& doc) {
    return {{"name", "projects/" + project + "/databases/(default)/documents/" + path},
            {"fields", doc.fields},
            {"createTime", doc.createTime},
            {"updateTime", doc.updateTime}};
}

struct Caller {
    bool backend = false;
    std::optional<nlohmann::json> claims; // none: no token
};

// Resolves the bearer; a token that is unknown, expired or revoked is refused outright, as
// Firestore refuses credentials it cannot verify.
std::optional<Caller> identify(const BackendState& state, const Request& request, Response* refusal) {
    const std::string token = request.bearerToken();
    if (token == "owner") {
        return Caller{true, std::nullopt};
    }
    if (token.empty()) {
        return Caller{};
    }
    // A token is good only for the project it was issued for.
    if (auto claims = state.claimsOfIdToken(token, request.params.at("project"))) {
        return Caller{false, std::move(claims)};
    }
    *refusal =
        firestoreError(401, "UNAUTHENTICATED",
                       "Request had invalid authentication credentials. Expected OAuth 2 access token, "
                       "login cookie or other valid authentication credential.");
    return std::nullopt;
}

const std::string kDenied = "Missing or insufficient permissions.";

using Documents = std::map<std::string, Document>;

// The documents of the project the request names: each project has its own, as with the
// emulator. The caller holds the state's lock.
Documents& documentsOf(BackendState& state, const std::string& project) {
    return project == state.projectId ? state.documents : state.otherProjectDocuments[project];
}
Documents& documentsOf(BackendState& state, const Request& request) {
    return documentsOf(state, request.params.at("project"));
}

// Null when there is no document at `path`. The caller holds the state's lock.
const Document* findDocument(const Documents& documents, const std::string& path) {
    const auto it = documents.find(path);
    return it == documents.end() ? nullptr : &it->second;
}

// Whether the rules let the caller do `method` on the document at `path`; `existing` is the
// stored document, `after` the document as the write would leave it. The caller holds the
// state's lock.
bool permitted(const BackendState& state, const Documents& documents, const Caller& caller,
               const std::string& method, const std::string& path, const Document* existing,
               const Document* after) {
    if (caller.backend) {
        return true;
    }
    if (!state.rules) {
        return false;
    }
    rules::Access access;
    access.method = method;
    access.path = path;
    if (caller.claims) {
        access.authClaims = *caller.claims;
        access.authUid = (*caller.claims)["user_id"].get<std::string>();
    }
    if (existing) {
        access.resource = existing->fields;
    }
    if (after) {
        access.requestResource = after->fields;
    }
    access.time = state.nowRfc3339();
    access.lookup = [&documents](const std::string& other) -> std::optional<nlohmann::ordered_json> {
        if (const Document* doc = findDocument(documents, other)) {
            return doc->fields;
        }
        return std::nullopt;
    };
    return state.rules->allows(access);
}

// The document at `path`, created when missing, stamped as written now. The caller holds the
// state's lock.
Document& stampedDocument(BackendState& state, Documents& documents, const std::string& path) {
    Document& doc = documents[path];
    const std::string now = state.nowRfc3339();
    if (doc.createTime.empty()) {
        doc.createTime = now;
    }
    doc.updateTime = now;
    return doc;
}

Response getDocument(BackendState& state, const Request& request) {
    const std::string path = request.params.at("path");
    const auto parts = rules::splitSlashes(path);
    if (parts.size() % 2 != 0 || !validSegments(parts)) {
        return firestoreError(400, "INVALID_ARGUMENT", "Not a document path: " + path);
    }
    std::lock_guard lock(state.mutex);
    Response refusal;
    const auto caller = identify(state, request, &refusal);
    if (!caller) {
        return refusal;
    }
    const Documents& documents = documentsOf(state, request);
    const Document* existing = findDocument(documents, path);
    if (!permitted(state, documents, *caller, "get", path, existing, nullptr)) {
        return firestoreError(403, "PERMISSION_DENIED", kDenied);
    }
    if (!existing) {
        return firestoreError(404, "NOT_FOUND", "No document to get. Document path: " + path);
    }
    return Response::json(200, documentJson(request.params.at("project"), path, *existing));
}

Response writeDocument(BackendState& state, const Request& request, const std::string& path, bool create) {
    const auto parts = rules::splitSlashes(path);
    if (parts.size() % 2 != 0 || !validSegments(parts)) {
        return firestoreError(400, "INVALID_ARGUMENT", "Not a document path: " + path);
    }
    const auto body = ordered_json::parse(request.body, nullptr, false);
    if (!body.is_object()) {
        return firestoreError(400, "INVALID_ARGUMENT", "Invalid JSON payload received.");
    }
    const ordered_json fields = body.contains("fields") ? body["fields"] : ordered_json::object();
    if (!validFields(fields)) {
        return firestoreError(400, "INVALID_ARGUMENT", "Invalid value in the document's fields.");
    }
    std::vector<std::vector<std::string>> mask;
    bool hasMask = false;
    for (const auto& p : emulator_detail::queryValues(request.query, "updateMask.fieldPaths")) {
        hasMask = true;
        mask.push_back(splitFieldPath(p));
        if (!validSegments(mask.back())) {
            return firestoreError(400, "INVALID_ARGUMENT", "Invalid field path: " + p);
        }
    }
    if (hasMask && !coveredByMask(fields, {}, mask)) {
        return firestoreError(400, "INVALID_ARGUMENT",
                              "The document carries fields that are not in the update mask.");
    }
    const auto exists = emulator_detail::queryValues(request.query, "currentDocument.exists");

    std::lock_guard lock(state.mutex);
    Response refusal;
    const auto caller = identify(state, request, &refusal);
    if (!caller) {
        return refusal;
    }
    Documents& documents = documentsOf(state, request);
    const Document* existing = findDocument(documents, path);
    const bool mustExist = !exists.empty() && exists.front() == "true";
    Document result = existing && !create ? *existing : Document{};
    if (hasMask) {
        for (const auto& m : mask) {
            if (const ordered_json* value = valueAt(fields, m)) {
                setAt(result.fields, m, *value);
            } else {
                eraseAt(result.fields, m);
            }
        }
    } else {
        result.fields = fields;
    }
    // As with Firestore, the rules speak first: a write that must find its document is an
    // update (of nothing, when it is missing), any other write to a missing document a create.
    const std::string method = create || (!existing && !mustExist) ? "create" : "update";
    if (!permitted(state, documents, *caller, method, path, existing, &result)) {
        return firestoreError(403, "PERMISSION_DENIED", kDenied);
    }
    if (create && existing) {
        return firestoreError(409, "ALREADY_EXISTS", "Document already exists: " + path);
    }
    if (mustExist && !existing) {
        return firestoreError(404, "NOT_FOUND", "No document to update: " + path);
    }
    if (!exists.empty() && exists.front() == "false" && existing) {
        return firestoreError(409, "ALREADY_EXISTS", "Document already exists: " + path);
    }
    const std::string now = state.nowRfc3339();
    if (!existing) {
        result.createTime = now;
    }
    result.updateTime = now;
    documents[path] = result;
    return Response::json(200, documentJson(request.params.at("project"), path, result));
}

Response createDocument(BackendState& state, const Request& request) {
    const std::string collection = request.params.at("path");
    const auto parts = rules::splitSlashes(collection);
    if (parts.size() % 2 != 1 || !validSegments(parts)) {
        return firestoreError(400, "INVALID_ARGUMENT", "Not a collection path: " + collection);
    }
    std::string id = request.queryParam("documentId").value_or("");
    if (id.empty()) {
        id = BackendState::randomToken(20);
        std::replace(id.begin(), id.end(), '-', 'a');
        std::replace(id.begin(), id.end(), '_', 'b');
    }
    return writeDocument(state, request, collection + "/" + id, true);
}

Response deleteDocument(BackendState& state, const Request& request) {
    const std::string path = request.params.at("path");
    const auto parts = rules::splitSlashes(path);
    if (parts.size() % 2 != 0 || !validSegments(parts)) {
        return firestoreError(400, "INVALID_ARGUMENT", "Not a document path: " + path);
    }
    std::lock_guard lock(state.mutex);
    Response refusal;
    const auto caller = identify(state, request, &refusal);
    if (!caller) {
        return refusal;
    }
    Documents& documents = documentsOf(state, request);
    if (!permitted(state, documents, *caller, "delete", path, findDocument(documents, path), nullptr)) {
        return firestoreError(403, "PERMISSION_DENIED", kDenied);
    }
    documents.erase(path);
    return Response::json(200, ordered_json::object());
}

} // namespace

void setDocumentAsBackend(BackendState& state, const std::string& path, ordered_json fields) {
    std::lock_guard lock(state.mutex);
    Document& doc = stampedDocument(state, state.documents, path);
    doc.fields = std::move(fields);
}

void updateFieldsAsBackend(BackendState& state, const std::string& path, const ordered_json& fields) {
    std::lock_guard lock(state.mutex);
    Document& doc = stampedDocument(state, state.documents, path);
    for (const auto& [name, value] : fields.items()) {
        doc.fields[name] = value;
    }
}

std::optional<ordered_json> documentFields(BackendState& state, const std::string& path) {
    std::lock_guard lock(state.mutex);
    if (const Document* doc = findDocument(state.documents, path)) {
        return doc->fields;
    }
    return std::nullopt;
}

bool deleteDocumentAsBackend(BackendState& state, const std::string& path) {
    std::lock_guard lock(state.mutex);
    return state.documents.erase(path) > 0;
}

void registerFirestoreRoutes(Server& server, BackendState& state) {
    server.route("GET", kDocumentsPattern, [&state](const Request& r) { return getDocument(state, r); });
    server.route("PATCH", kDocumentsPattern,
                 [&state](const Request& r) { return writeDocument(state, r, r.params.at("path"), false); });
    server.route("POST", kDocumentsPattern, [&state](const Request& r) { return createDocument(state, r); });
    server.route("DELETE", kDocumentsPattern,
                 [&state](const Request& r) { return deleteDocument(state, r); });
}

} // namespace solvane::local_backend
