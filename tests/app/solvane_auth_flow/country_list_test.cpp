#include "custom_code/functions/country_list.h"

#include <QSet>

#include <gtest/gtest.h>

TEST(CountryListTest, GulfStatesFirstThenTheOthersInCharacterOrderWithoutRepeats) {
    const QStringList list = getCountryList();
    ASSERT_EQ(list.size(), 194);
    EXPECT_EQ(list.mid(0, 7), (QStringList{"United Arab Emirates", "Saudi Arabia", "Qatar", "Kuwait",
                                           "Bahrain", "Oman", "Afghanistan"}));
    EXPECT_EQ(list.last(), QStringLiteral("Zimbabwe"));
    const QStringList rest = list.mid(6);
    QStringList sorted = rest;
    std::sort(sorted.begin(), sorted.end()); // by character code
    EXPECT_EQ(rest, sorted);
    EXPECT_EQ(QSet<QString>(list.begin(), list.end()).size(), 194);
    // The settings page stores what this screen stores: names spelt as the product spells them.
    for (const char* name :
         {"Guinea-Bissau", "Sao Tome and Principe", "Vatican City", "Ivory Coast", "East Timor"}) {
        EXPECT_TRUE(list.contains(QString::fromLatin1(name))) << name;
    }
    // A new list every call: a caller that changes its copy changes nothing for the next one.
    QStringList mine = getCountryList();
    mine.clear();
    EXPECT_EQ(getCountryList().size(), 194);
}
