#pragma once
// Controls of the Auth and Firestore emulator routes that tests and local runs use to act
// as the user's mailbox or as the backend. Each takes the state's mutex itself.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace solvane::local_backend {

class BackendState;
struct SentEmail;

// Auth: the e-mails "sent" so far, and marking an address verified as its link would.
std::vector<SentEmail> sentEmails(BackendState& state);
bool markEmailVerified(BackendState& state, const std::string& email);
// The link inside an e-mail, as the Auth emulator writes it (expects `mutex` held).
std::string oobLink(const BackendState& state, const SentEmail& mail);

// Firestore, acting as the backend (no owner checks): replace a document's fields, change
// some fields, read a document's fields, delete it.
void setDocumentAsBackend(BackendState& state, const std::string& path, nlohmann::ordered_json fields);
void updateFieldsAsBackend(BackendState& state, const std::string& path,
                           const nlohmann::ordered_json& fields);
std::optional<nlohmann::ordered_json> documentFields(BackendState& state, const std::string& path);
bool deleteDocumentAsBackend(BackendState& state, const std::string& path);

// Helpers shared by the two route files.
namespace emulator_detail {
std::string formValue(const std::string& body, const std::string& name); // x-www-form-urlencoded
std::vector<std::string> queryValues(const std::string& query, const std::string& name);
std::string percentDecode(const std::string& text, bool plusIsSpace);
} // namespace emulator_detail

} // namespace solvane::local_backend
