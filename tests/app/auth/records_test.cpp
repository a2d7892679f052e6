/*
 * Tests the Firestore record layer in four parts: the builders that turn a record's fields into a
 * key-value map, the readers that turn a map back into typed getters, the helpers that fold dotted
 * keys into nested maps, and the live document stream. The pure-data tests call the static
 * builders and getDocumentFromData directly with a DocumentReference. The stream test signs in
 * through the fixture, subscribes, and then rewrites the document on the local backend. This shows
 * an error event and a later recovery arriving through the same subscription. A field of the wrong
 * type raises RecordError instead of falling back to a default.
 */
#include "app_firebase_fixture.h"

#include "backend/schema/companies_record.h"
#include "backend/schema/users_record.h"

using namespace solvane::testing;
using solvane::firebase::Timestamp;

namespace {

// Keys come back in FirestoreData's own iteration order; the expected lists below are written
// alphabetically to match it.
QStringList keysOf(const FirestoreData& data) {
    QStringList keys;
    for (const auto& [key, value] : data) {
        keys << key;
    }
    return keys;
}

// Only fields left unset are omitted: country is given a null QString() and its key still appears,
// so an empty text counts as present.
TEST(FirestoreRecords, BuildersLeaveOutEveryAbsentValue) {
    EXPECT_EQ(keysOf(createUsersRecordData({.displayName = QStringLiteral("Lina"), .country = QString()})),
              (QStringList{QStringLiteral("country"), QStringLiteral("display_name")}));

    const QDateTime now = QDateTime::currentDateTime();
    const FirestoreData company =
        createCompaniesRecordData({.companyName = QStringLiteral("Acme"),
                                   .domain = QStringLiteral("acme.ae"),
                                   .adminUid = QStringLiteral("u1"),
                                   .plan = QStringLiteral("team_10"),
                                   .maxSeats = 0,
                                   .activeSeatsCount = 1,
                                   .subscriptionStatus = QStringLiteral("pending_payment"),
                                   .createdAt = now});
    // Eight keys, one for each designated field set above: companyName, domain, adminUid, plan,
    // maxSeats, activeSeatsCount, subscriptionStatus and createdAt.
    EXPECT_EQ(keysOf(company).size(), 8);
    for (const char* absent : {"encrypted_vault", "pending_plan_change", "pending_plan_effective_at",
                               "stripe_subscription_id", "cancel_effective_at"}) {
        EXPECT_FALSE(company.count(QString::fromLatin1(absent))) << absent;
    }
    // Zero is a real value and not an absent one, and it is stored as a 64-bit integer.
    EXPECT_EQ(company.at(QStringLiteral("max_seats")), FirestoreValue(qint64(0)));
}

// An integer read by a double getter widens to a double (25 becomes 25.0). A missing number reads
// 0, a missing text reads as an empty QString, and a missing timestamp reads as an empty optional.
TEST(FirestoreRecords, NumbersFollowTheTypeRulesAndAbsentFieldsReadEmpty) {
    const DocumentReference ref(QStringLiteral("users/u1"));
    const UsersRecord user =
        UsersRecord::getDocumentFromData({{QStringLiteral("balance"), FirestoreValue(qint64(25))}}, ref);
    EXPECT_DOUBLE_EQ(user.balance(), 25.0);
    EXPECT_DOUBLE_EQ(user.monthlySpend(), 0.0);
    // A missing vault, account type or company is a missing value, never the text "null".
    EXPECT_FALSE(user.hasEncryptedVault());
    EXPECT_EQ(user.encryptedVault(), QString());
    EXPECT_EQ(user.accountType(), QString());
    EXPECT_EQ(user.companyId(), QString());
    EXPECT_FALSE(user.createdTime());
    // An explicit null in the map behaves exactly like a missing key.
    const UsersRecord nulls =
        UsersRecord::getDocumentFromData({{QStringLiteral("encrypted_vault"), FirestoreValue()},
                                          {QStringLiteral("company_id"), FirestoreValue()}},
                                         ref);
    EXPECT_FALSE(nulls.hasEncryptedVault());
    EXPECT_EQ(nulls.companyId(), QString());

    const DocumentReference cref(QStringLiteral("companies/c1"));
    EXPECT_EQ(
        CompaniesRecord::getDocumentFromData({{QStringLiteral("max_seats"), FirestoreValue(10.0)}}, cref)
            .maxSeats(),
        10);
    const CompaniesRecord empty = CompaniesRecord::getDocumentFromData({}, cref);
    EXPECT_EQ(empty.maxSeats(), 0);
    EXPECT_EQ(empty.plan(), QString());

    // Timestamp is seconds plus nanoseconds, and 5,000,000 ns is 5 ms, so the expected value is
    // 1700000000 × 1000 + 5 = 1700000000005.
    const auto created =
        UsersRecord::getDocumentFromData(
            {{QStringLiteral("created_time"), FirestoreValue(Timestamp{1700000000, 5'000'000})}}, ref)
            .createdTime();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->toMSecsSinceEpoch(), 1700000000005);
}

// Texts are never parsed into numbers, booleans or timestamps, and a number is never accepted as
// text; any one mismatch throws instead of returning a partly filled record.
TEST(FirestoreRecords, AFieldOfTheWrongTypeFailsTheWholeRecord) {
    const DocumentReference ref(QStringLiteral("users/u1"));
    const std::vector<std::pair<const char*, FirestoreValue>> cases = {
        {"email", FirestoreValue(qint64(5))},
        {"balance", FirestoreValue(QStringLiteral("25"))},
        {"starter_credit_granted", FirestoreValue(QStringLiteral("true"))},
        {"created_time", FirestoreValue(QStringLiteral("2024-01-01"))},
    };
    for (const auto& [key, value] : cases) {
        // Tags any failure inside the loop with the offending key.
        SCOPED_TRACE(key);
        EXPECT_THROW(UsersRecord::getDocumentFromData({{QString::fromLatin1(key), value}}, ref), RecordError);
    }
    EXPECT_THROW(CompaniesRecord::getDocumentFromData({{QStringLiteral("max_seats"), FirestoreValue(2.5)}},
                                                      DocumentReference(QStringLiteral("companies/c"))),
                 RecordError);
}

// mapFromFirestore splits "profile.city" and "profile.zip" into one nested "profile" map and drops
// the firestoreUtilData marker key.
TEST(FirestoreRecords, DottedKeysMergeIntoNestedMapsAndUtilDataNeverPasses) {
    FirestoreData data{{QStringLiteral("profile.city"), FirestoreValue(QStringLiteral("Dubai"))},
                       {QStringLiteral("profile.zip"), FirestoreValue(QStringLiteral("00000"))},
                       {QStringLiteral("firestoreUtilData"), FirestoreValue(true)}};
    const FirestoreData merged = mapFromFirestore(data);
    EXPECT_EQ(merged,
              (FirestoreData{{QStringLiteral("profile"),
                              FirestoreValue(FirestoreData{
                                  {QStringLiteral("city"), FirestoreValue(QStringLiteral("Dubai"))},
                                  {QStringLiteral("zip"), FirestoreValue(QStringLiteral("00000"))}})}}));

    // A dotted key over an existing map overrides only its own leaf: city becomes "New" while
    // street survives. "a.b.c" builds two nested levels.
    FirestoreData withMap{
        {QStringLiteral("profile"),
         FirestoreValue(FirestoreData{{QStringLiteral("city"), FirestoreValue(QStringLiteral("Old"))},
                                      {QStringLiteral("street"), FirestoreValue(QStringLiteral("1st"))}})},
        {QStringLiteral("profile.city"), FirestoreValue(QStringLiteral("New"))},
        {QStringLiteral("a.b.c"), FirestoreValue(qint64(1))}};
    mergeNestedFields(withMap);
    const auto& profile = *withMap.at(QStringLiteral("profile")).get<FirestoreData>();
    EXPECT_EQ(profile.at(QStringLiteral("city")), FirestoreValue(QStringLiteral("New")));
    EXPECT_EQ(profile.at(QStringLiteral("street")), FirestoreValue(QStringLiteral("1st")));
    const auto& a = *withMap.at(QStringLiteral("a")).get<FirestoreData>();
    EXPECT_EQ(*a.at(QStringLiteral("b")).get<FirestoreData>(),
              (FirestoreData{{QStringLiteral("c"), FirestoreValue(qint64(1))}}));

    // The marker key is dropped when writing too, and it never reaches a record's snapshot data.
    EXPECT_FALSE(mapToFirestore({{QStringLiteral("firestoreUtilData"), FirestoreValue(true)}})
                     .count(QStringLiteral("firestoreUtilData")));
    EXPECT_FALSE(
        UsersRecord::getDocumentFromData({{QStringLiteral("firestoreUtilData"), FirestoreValue(true)}},
                                         DocumentReference(QStringLiteral("users/u")))
            .snapshotData()
            .count(QStringLiteral("firestoreUtilData")));
}

// Equality and hashCode look only at the reference path, so two records with different emails at
// users/u1 are equal.
TEST(FirestoreRecords, RecordsCompareByPathOnly) {
    const DocumentReference ref(QStringLiteral("users/u1"));
    const UsersRecord a = UsersRecord::getDocumentFromData(
        {{QStringLiteral("email"), FirestoreValue(QStringLiteral("a@x.ae"))}}, ref);
    const UsersRecord b = UsersRecord::getDocumentFromData(
        {{QStringLiteral("email"), FirestoreValue(QStringLiteral("b@x.ae"))}}, ref);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    EXPECT_FALSE(a == UsersRecord::getDocumentFromData({}, DocumentReference(QStringLiteral("users/u2"))));
    EXPECT_TRUE(
        a.toString().startsWith(QStringLiteral("UsersRecord(reference: users/u1, data: {email: a@x.ae")));
    EXPECT_EQ(companyRef(QString()).path(), QStringLiteral("companies/_none_"));
    EXPECT_EQ(companyRef(QStringLiteral("c9")).path(), QStringLiteral("companies/c9"));
}

// The fixture supplies the fake auth accounts and the local backend that the stream test writes
// through.
class RecordStreams : public AppFirebaseFixture {};

TEST_F(RecordStreams, MissingOrMistypedDocumentsArriveAsErrorEvents) {
    addAccount("admin@acme.ae", "pw-123456", true);
    ASSERT_TRUE(
        await(authManager().signInWithEmail(QStringLiteral("admin@acme.ae"), QStringLiteral("pw-123456"))));
    const QString uid = solvane::plugins::FirebaseAuthClient::instance().currentUser()->uid;

    std::vector<QString> errors;
    std::vector<double> balances;
    auto users = UsersRecord::getDocument(
        UsersRecord::collection().doc(uid), [&](const UsersRecord& r) { balances.push_back(r.balance()); },
        [&](const QString& code, const QString&) { errors.push_back(code); });
    // The first snapshot must arrive before the backend rewrite, so that the later balance of 7 is
    // the second delivery.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !balances.empty(); }, 3000));

    // The backend writes a text where a number belongs: an error event, no crash, no record.
    solvane::local_backend::updateFieldsAsBackend(backend.state(), ("users/" + uid).toStdString(),
                                                  {{"balance", {{"stringValue", "lots"}}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.empty(); }, 3000));
    // A text where balance expects a number surfaces as the code "invalid-record", and no record
    // is delivered.
    EXPECT_EQ(errors.front(), QStringLiteral("invalid-record"));
    // Writing a valid integer afterwards makes the same subscription deliver again, which shows
    // that the stream continues past an error event.
    solvane::local_backend::updateFieldsAsBackend(backend.state(), ("users/" + uid).toStdString(),
                                                  {{"balance", {{"integerValue", "7"}}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return balances.size() == 2; }, 3000));
    EXPECT_DOUBLE_EQ(balances.back(), 7.0);

    std::vector<QString> companyErrors;
    auto none = CompaniesRecord::getDocument(
        companyRef(QString()), [&](const CompaniesRecord&) { ADD_FAILURE() << "no company should arrive"; },
        [&](const QString& code, const QString&) { companyErrors.push_back(code); });
    // Waits for the error; the success callback fails the test if any company arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !companyErrors.empty(); }, 3000));
}

} // namespace
