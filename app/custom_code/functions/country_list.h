#pragma once
// The fixed list of countries the sign-up screen and the settings page offer.

#include <QString>
#include <QStringList>

// A new list of the 194 country names: the Gulf states first (United Arab Emirates, Saudi
// Arabia, Qatar, Kuwait, Bahrain, Oman), then the others in alphabetical order. The names are
// stored in the user document as they stand, so both screens must spell them alike.
QStringList getCountryList();

// The name of a country chooser for assistive technology ("Country"), in the current language:
// its visible hints ("Country...", "Select...") only invite a choice.
QString countryFieldName();
