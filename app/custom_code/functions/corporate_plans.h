#pragma once
// The one catalogue of corporate plans: keys the backend understands, names, seat ranges and
// whole-dollar prices. The payment page's plan cards, the onboarding and the plan-change dialog
// all read it, so a price or a key is written down once.

#include <QString>

#include <optional>
#include <span>

namespace solvane {

struct CorporatePlan {
    const char* key;        // stored in a company's `plan` and sent to the backend
    const char* name;       // "Team", "Business", ...
    const char* usersRange; // "2-5 users"
    int minSeats;
    int maxSeats;
    int monthly; // US dollars
    int annual;  // US dollars, eleven months' price

    QString planKey() const { return QString::fromLatin1(key); }
    // "Team (2-5 users)", "Business (16-50 users)": the name a person recognises.
    QString displayName() const;
    // "team_one_monthly" / "team_one_annual".
    QString variantKey(bool isAnnual) const;
};

// The six plans in catalogue order: the three Team tiers, Business, Enterprise, Enterprise Plus.
std::span<const CorporatePlan> corporatePlans();
// The plan of a key, or of a variant key ("business_annual"); none for anything else.
std::optional<CorporatePlan> corporatePlanByKey(const QString& key);

// A price as the plan cards write it: "$" and the digits without grouping ("$1799").
QString planCardPrice(int dollars);

} // namespace solvane
