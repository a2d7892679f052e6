// The Firestore emulator's document routes (REST v1): get, patch with update masks and
// preconditions, create with a document id, delete. Values are checked to be well-formed typed
// values. Every request of a client is held to the project's security rules (firestore.rules,
// see security_rules.h) before anything else about the document is said, as Firestore does; a
// refusal is 403 PERMISSION_DENIED. The bearer "owner" is the backend itself (the emulator's
// convention) and is not bound by the rules.

#include "company_membership.h"
#include "firebase_emulators.h"
#include "public_mail_domains.h"
#include "routes.h"
#include "security_rules.h"
#include "server.h"
#include "state.h"

#include "json/bounded_json.h"

#include <algorithm>
#include <regex>
#include <vector>

#include <unicode/ustring.h>

namespace solvane::local_backend {

using nlohmann::ordered_json;

namespace {

const char* kDocumentsPattern = "/v1/projects/{project}/databases/{database}/documents/{path...}";

Response firestoreError(int code, const std::string& status, const std::string& message) {
    return Response::json(code, {{"error", {{"code", code}, {"message", message}, {"status", status}}}});
}

const std::string kTooDeep = "A value in the document is nested deeper than 20 levels of maps and arrays.";

// Firestore's own limits on what a document may hold.
constexpr int kMaxValueDepth = 20;                     // maps and arrays inside one another
constexpr std::size_t kMaxDocumentBytes = 1024 * 1024; // as Firestore counts a document's size
constexpr std::size_t kMaxValueBytes = 1048487;        // one text or bytes value (1 MiB - 89)
constexpr std::size_t kMaxFieldPathBytes = 1500;       // the names of a field and its maps, dot-joined
// The largest request Firestore's API takes.
constexpr std::size_t kMaxRequestBytes = 10 * 1024 * 1024;

bool validUtf8(const std::string& text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    return status == U_ZERO_ERROR || status == U_BUFFER_OVERFLOW_ERROR ||
           status == U_STRING_NOT_TERMINATED_WARNING;
}

// Segments of a document path or a field path: ids and names are UTF-8 text of at most 1500
// bytes, and neither "." nor "..".
bool validSegments(const std::vector<std::string>& parts) {
    for (const auto& p : parts) {
        if (p.empty() || p == "." || p == ".." || p.size() > 1500 || !validUtf8(p)) {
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

// One typed value that is neither a map nor an array.
bool validScalar(const std::string& kind, const ordered_json& v) {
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
    return false;
}

// What is wrong with a document's fields, as Firestore words it; nothing when they may be stored.
struct FieldsProblem {
    bool tooDeep = false;
    std::string message;
};

// The bytes a base64 text decodes to.
std::size_t decodedLength(const std::string& base64) {
    std::size_t padding = 0;
    for (auto it = base64.rbegin(); it != base64.rend() && *it == '='; ++it) {
        ++padding;
    }
    return base64.size() / 4 * 3 + (base64.size() % 4 == 0 ? 0 : base64.size() % 4 - 1) -
           std::min<std::size_t>(padding, 2);
}

// Checks a document's typed values: each one well-formed, maps and arrays at most
// kMaxValueDepth inside one another, texts and bytes within Firestore's value limit, and every
// field's path (its name and those of the maps around it, joined by dots) within Firestore's
// limit. The walk keeps its own list rather than recursing, so that no input can exhaust the
// stack.
std::optional<FieldsProblem> checkFields(const ordered_json& fields) {
    struct Pending {
        const ordered_json* value;
        int depth;              // maps and arrays around the value
        std::size_t pathBytes;  // the field path of the map member the value is, or is inside
        const std::string* top; // the document's field the value belongs to
    };
    const auto invalid = [] { return FieldsProblem{false, "Invalid value in the document's fields."}; };
    std::vector<Pending> pending;
    std::optional<FieldsProblem> problem;
    const auto addFields = [&](const ordered_json& map, int depth, std::size_t pathBytes,
                               const std::string* top) {
        if (!map.is_object()) {
            problem = invalid();
            return;
        }
        for (auto it = map.begin(); it != map.end(); ++it) {
            const std::string& name = it.key();
            if (name.empty()) {
                problem = invalid();
                return;
            }
            const std::size_t path = pathBytes == 0 ? name.size() : pathBytes + 1 + name.size();
            if (path > kMaxFieldPathBytes) {
                problem = FieldsProblem{false, "The field path of \"" + (top ? *top : name).substr(0, 64) +
                                                   "\" is longer than 1500 bytes."};
                return;
            }
            pending.push_back({&it.value(), depth, path, top ? top : &name});
        }
    };
    addFields(fields, 0, 0, nullptr);
    while (!problem && !pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        const ordered_json& value = *next.value;
        if (!value.is_object() || value.size() != 1) {
            return invalid();
        }
        // The one member of a typed value; read through the object iterator, since a proxy from
        // items() would be a temporary gone before its key is read.
        const auto member = value.begin();
        const std::string& kind = member.key();
        const ordered_json& v = member.value();
        if (kind != "arrayValue" && kind != "mapValue") {
            if (!validScalar(kind, v)) {
                return invalid();
            }
            const bool text = kind == "stringValue";
            if ((text || kind == "bytesValue") &&
                (text ? v.get_ref<const std::string&>().size()
                      : decodedLength(v.get_ref<const std::string&>())) > kMaxValueBytes) {
                return FieldsProblem{false, "The value of property \"" + next.top->substr(0, 64) +
                                                "\" is longer than 1048487 bytes."};
            }
            continue;
        }
        if (next.depth + 1 > kMaxValueDepth) {
            return FieldsProblem{true, kTooDeep};
        }
        if (!v.is_object()) {
            return invalid();
        }
        if (kind == "mapValue") {
            const auto inner = v.find("fields");
            if (inner != v.end()) {
                addFields(*inner, next.depth + 1, next.pathBytes, next.top);
            }
            continue;
        }
        const auto values = v.find("values");
        if (values == v.end()) {
            continue;
        }
        if (!values->is_array()) {
            return invalid();
        }
        // An array's items have no names: a map inside one continues the array's field path.
        for (const auto& item : *values) {
            pending.push_back({&item, next.depth + 1, next.pathBytes, next.top});
        }
    }
    return problem;
}

// The size of a document as Firestore counts it for its limit: the name (each segment's bytes
// and one, and 16), each field's name (bytes and one) and value, and 32. Values: a text or a
// reference its bytes and one, bytes their number, a number or a time 8, null and booleans 1, a
// location 16, an array or a map the sum of what it holds (a map's names counted as fields').
// Walked without recursion; the values are checked already.
std::size_t documentSize(const std::string& path, const ordered_json& fields) {
    std::size_t size = 16 + 32;
    for (const auto& segment : rules::splitSlashes(path)) {
        size += segment.size() + 1;
    }
    std::vector<const ordered_json*> pending;
    const auto addFields = [&](const ordered_json& map) {
        for (auto it = map.begin(); it != map.end(); ++it) {
            size += it.key().size() + 1;
            pending.push_back(&it.value());
        }
    };
    addFields(fields);
    while (!pending.empty()) {
        const ordered_json& value = *pending.back();
        pending.pop_back();
        const auto member = value.begin();
        const std::string& kind = member.key();
        const ordered_json& v = member.value();
        if (kind == "mapValue") {
            if (const auto inner = v.find("fields"); inner != v.end()) {
                addFields(*inner);
            }
        } else if (kind == "arrayValue") {
            if (const auto values = v.find("values"); values != v.end()) {
                for (const auto& item : *values) {
                    pending.push_back(&item);
                }
            }
        } else if (kind == "stringValue" || kind == "referenceValue") {
            size += v.get_ref<const std::string&>().size() + 1;
        } else if (kind == "bytesValue") {
            size += v.get_ref<const std::string&>().size() * 3 / 4; // Base64 in the request
        } else if (kind == "geoPointValue") {
            size += 16;
        } else if (kind == "nullValue" || kind == "booleanValue") {
            size += 1;
        } else {
            size += 8;
        }
    }
    return size;
}

std::string documentName(const std::string& project, const std::string& path) {
    return "projects/" + project + "/databases/(default)/documents/" + path;
}

Response tooLarge(const std::string& project, const std::string& path, std::size_t size) {
    return firestoreError(400, "INVALID_ARGUMENT",
                          "Document '" + documentName(project, path) +
                              "' cannot be written because its size (" + std::to_string(size) +
                              " bytes) exceeds the maximum allowed size of " +
                              std::to_string(kMaxDocumentBytes) + " bytes.");
}

// Every segment of the address (project, database, document) must be UTF-8 text, and the
// address this project's one database: this backend serves no other project, and a project
// has the database "(default)" alone unless more are made for it, as none are here. The caller
// holds the state's lock.
std::optional<Response> refuseAddress(const BackendState& state, const Request& request) {
    if (!validUtf8(request.path)) {
        return firestoreError(400, "INVALID_ARGUMENT", "The resource name is not valid UTF-8.");
    }
    const std::string& project = request.params.at("project");
    const std::string& database = request.params.at("database");
    if (project != state.projectId || database != "(default)") {
        return firestoreError(404, "NOT_FOUND",
                              "The database " + database + " does not exist for project " + project + ".");
    }
    return std::nullopt;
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

// The document as the REST API answers it. Written out piece by piece: the fields are printed
// where they are stored rather than copied into a new value first (a document may be megabytes).
Response documentAnswer(const std::string& project, const std::string& path, const Document& doc) {
    const auto text = [](const ordered_json& value) {
        return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    };
    std::string body = "{\"name\":" + text(documentName(project, path)) + ",\"fields\":";
    body += text(doc.fields);
    body += ",\"createTime\":" + text(doc.createTime) + ",\"updateTime\":" + text(doc.updateTime) + "}";
    return Response::text(200, std::move(body), "application/json; charset=utf-8");
}

struct Caller {
    bool backend = false;
    std::optional<nlohmann::json> claims; // none: no token
};

// Resolves the bearer; a token that is unknown, expired, revoked or for another project is
// refused outright, as Firestore refuses credentials it cannot verify. The caller holds the
// state's lock.
std::optional<Caller> identify(const BackendState& state, const Request& request, Response* refusal) {
    const std::string token = request.bearerToken();
    if (token == "owner" && state.ownerBearer) {
        return Caller{true, std::nullopt};
    }
    if (token.empty()) {
        return Caller{};
    }
    if (auto claims = state.claimsOfIdToken(token)) {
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

// Who asks, for a request to this project's database; a refusal otherwise. Settled from the
// head of the request, before its body is read (and again when it is answered, since a token
// may be revoked meanwhile). The caller holds the state's lock.
std::optional<Caller> caller(const BackendState& state, const Request& request, Response* refusal) {
    if (auto refused = refuseAddress(state, request)) {
        *refusal = std::move(*refused);
        return std::nullopt;
    }
    return identify(state, request, refusal);
}

// Null when there is no document at `path`. The public mail domains are read from the backend's
// list, as a seeded deployment holds them. The caller holds the state's lock.
const Document* findDocument(const Documents& documents, const std::string& path) {
    const auto it = documents.find(path);
    return it == documents.end() ? listedPublicMailDomainDocument(path) : &it->second;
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
        access.resource = &existing->fields;
    }
    if (after) {
        access.requestResource = &after->fields;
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
    const auto asker = caller(state, request, &refusal);
    if (!asker) {
        return refusal;
    }
    releaseLapsedCompanies(state);
    const Documents& documents = state.documents;
    const Document* existing = findDocument(documents, path);
    if (!permitted(state, documents, *asker, "get", path, existing, nullptr)) {
        return firestoreError(403, "PERMISSION_DENIED", kDenied);
    }
    if (!existing) {
        return firestoreError(404, "NOT_FOUND", "No document to get. Document path: " + path);
    }
    return documentAnswer(request.params.at("project"), path, *existing);
}

Response writeDocument(BackendState& state, const Request& request, const std::string& path, bool create) {
    const auto parts = rules::splitSlashes(path);
    if (parts.size() % 2 != 0 || !validSegments(parts)) {
        return firestoreError(400, "INVALID_ARGUMENT", "Not a document path: " + path);
    }
    auto parsed = json_limits::read<ordered_json>(request.body);
    if (parsed.problem == json_limits::Problem::tooDeep) {
        return firestoreError(400, "INVALID_ARGUMENT", kTooDeep);
    }
    if (!parsed || !parsed.value.is_object()) {
        return firestoreError(400, "INVALID_ARGUMENT", "Invalid JSON payload received.");
    }
    ordered_json fields = ordered_json::object();
    if (const auto given = parsed.value.find("fields"); given != parsed.value.end()) {
        fields = std::move(*given);
    }
    parsed.value = ordered_json();
    if (const auto problem = checkFields(fields)) {
        return firestoreError(400, "INVALID_ARGUMENT", problem->message);
    }
    const std::string& project = request.params.at("project");
    if (const auto size = documentSize(path, fields); size > kMaxDocumentBytes) {
        return tooLarge(project, path, size);
    }
    std::vector<std::vector<std::string>> mask;
    bool hasMask = false;
    for (const auto& p : emulator_detail::queryValues(request.query, "updateMask.fieldPaths")) {
        hasMask = true;
        mask.push_back(splitFieldPath(p));
        std::size_t pathBytes = mask.back().size() - 1; // the dots
        for (const auto& segment : mask.back()) {
            pathBytes += segment.size();
        }
        if (!validSegments(mask.back()) || pathBytes > kMaxFieldPathBytes) {
            return firestoreError(400, "INVALID_ARGUMENT", "Invalid field path: " + p.substr(0, 64));
        }
    }
    if (hasMask && !coveredByMask(fields, {}, mask)) {
        return firestoreError(400, "INVALID_ARGUMENT",
                              "The document carries fields that are not in the update mask.");
    }
    const auto exists = emulator_detail::queryValues(request.query, "currentDocument.exists");

    std::lock_guard lock(state.mutex);
    Response refusal;
    const auto asker = caller(state, request, &refusal);
    if (!asker) {
        return refusal;
    }
    releaseLapsedCompanies(state);
    Documents& documents = state.documents;
    const Document* existing = findDocument(documents, path);
    const bool mustExist = !exists.empty() && exists.front() == "true";
    // A masked write changes what is stored; any other write replaces it.
    Document result = existing && !create && hasMask ? *existing : Document{};
    if (existing && !create && !hasMask) {
        result.createTime = existing->createTime;
    }
    if (hasMask) {
        for (const auto& m : mask) {
            if (const ordered_json* value = valueAt(fields, m)) {
                setAt(result.fields, m, *value);
            } else {
                eraseAt(result.fields, m);
            }
        }
    } else {
        result.fields = std::move(fields);
    }
    // As with Firestore, the rules speak first: a write that must find its document is an
    // update (of nothing, when it is missing), any other write to a missing document a create.
    const std::string method = create || (!existing && !mustExist) ? "create" : "update";
    if (!permitted(state, documents, *asker, method, path, existing, &result)) {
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
    // A masked write adds to what is stored: the document as it would be must fit too.
    if (const auto size = documentSize(path, result.fields); size > kMaxDocumentBytes) {
        return tooLarge(project, path, size);
    }
    const std::string now = state.nowRfc3339();
    if (!existing) {
        result.createTime = now;
    }
    result.updateTime = now;
    Response written = documentAnswer(project, path, result);
    documents[path] = std::move(result);
    return written;
}

Response createDocument(BackendState& state, const Request& request) {
    const std::string collection = request.params.at("path");
    const auto parts = rules::splitSlashes(collection);
    if (parts.size() % 2 != 1 || !validSegments(parts)) {
        return firestoreError(400, "INVALID_ARGUMENT", "Not a collection path: " + collection);
    }
    std::string id = request.queryParam("documentId").value_or("");
    if (!id.empty() && (!validSegments({id}) || id.find('/') != std::string::npos)) {
        return firestoreError(400, "INVALID_ARGUMENT", "Not a valid document id.");
    }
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
    const auto asker = caller(state, request, &refusal);
    if (!asker) {
        return refusal;
    }
    releaseLapsedCompanies(state);
    Documents& documents = state.documents;
    if (!permitted(state, documents, *asker, "delete", path, findDocument(documents, path), nullptr)) {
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
    // Before a body is read: the address is this project's database and the credentials hold.
    RouteOptions options;
    options.maxBodyBytes = kMaxRequestBytes;
    options.admit = [&state](const Request& head) -> std::optional<Response> {
        std::lock_guard lock(state.mutex);
        Response refusal;
        if (!caller(state, head, &refusal)) {
            return refusal;
        }
        return std::nullopt;
    };
    server.route(
        "GET", kDocumentsPattern, [&state](const Request& r) { return getDocument(state, r); }, options);
    server.route(
        "PATCH", kDocumentsPattern,
        [&state](const Request& r) { return writeDocument(state, r, r.params.at("path"), false); }, options);
    server.route(
        "POST", kDocumentsPattern, [&state](const Request& r) { return createDocument(state, r); }, options);
    server.route(
        "DELETE", kDocumentsPattern, [&state](const Request& r) { return deleteDocument(state, r); },
        options);
}

} // namespace solvane::local_backend
