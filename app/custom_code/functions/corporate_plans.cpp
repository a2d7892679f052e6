/*
 * Holds the six corporate plans in one constant table and derives from it display names, monthly
 * or annual variant keys, lookups by key and the text of a card price.
 */
#include "custom_code/functions/corporate_plans.h"

#include <array>

namespace solvane {

namespace {
// Each annual price is eleven times the monthly one (145 × 11 = 1595), and the seat ranges follow
// on without gaps from 2 to 200.
constexpr std::array<CorporatePlan, 6> kPlans{{
    {"team_one", "Team", "2-5 users", 2, 5, 145, 1595},
    {"team_two", "Team", "6-10 users", 6, 10, 290, 3190},
    {"team_three", "Team", "11-15 users", 11, 15, 435, 4785},
    {"business", "Business", "16-50 users", 16, 50, 999, 10989},
    {"enterprise", "Enterprise", "51-100 users", 51, 100, 1799, 19789},
    {"enterprise_plus", "Enterprise Plus", "101-200 users", 101, 200, 2999, 32989},
}};
} // namespace

QString CorporatePlan::displayName() const {
    return QString::fromLatin1(name) + QStringLiteral(" (") + QString::fromLatin1(usersRange) +
           QStringLiteral(")");
}

QString CorporatePlan::variantKey(bool isAnnual) const {
    return planKey() + (isAnnual ? QStringLiteral("_annual") : QStringLiteral("_monthly"));
}

std::span<const CorporatePlan> corporatePlans() {
    return kPlans;
}

std::optional<CorporatePlan> corporatePlanByKey(const QString& key) {
    for (const CorporatePlan& plan : kPlans) {
        // Matches the bare key or either variant, exactly and case-sensitively: "team_two_annual"
        // gives the team_two plan, and "Team_Two" gives none.
        if (key == plan.planKey() || key == plan.variantKey(false) || key == plan.variantKey(true)) {
            return plan;
        }
    }
    return std::nullopt;
}

QString planCardPrice(int dollars) {
    return QStringLiteral("$") + QString::number(dollars);
}

} // namespace solvane
