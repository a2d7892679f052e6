/*
 * Returns the toolkit's own texts: Arabic when the current FFLocalizations locale has the language
 * code "ar", English for every other language.
 */
#include "flutter_flow/ui/ff_theme_roles.h"

#include "flutter_flow/internationalization.h"

QString toolkitText(FFToolkitText id) {
    // Read on every call, so a language switch shows in the next text asked for.
    const bool arabic = FFLocalizations::currentLocale().languageCode == QStringLiteral("ar");
    switch (id) {
    case FFToolkitText::showPassword:
        return arabic ? QStringLiteral("إظهار كلمة المرور") : QStringLiteral("Show password");
    case FFToolkitText::brokenImage:
        return arabic ? QStringLiteral("تعذّر عرض الصورة") : QStringLiteral("Image could not be shown");
    case FFToolkitText::back:
        return arabic ? QStringLiteral("رجوع") : QStringLiteral("Back");
    case FFToolkitText::search:
        return arabic ? QStringLiteral("ابحث في %1") : QStringLiteral("Search %1");
    case FFToolkitText::clearText:
        return arabic ? QStringLiteral("مسح النص") : QStringLiteral("Clear text");
    case FFToolkitText::loading:
        return arabic ? QStringLiteral("جارٍ التحميل") : QStringLiteral("Loading");
    }
    // Reached only by a value outside the listed ids, which gets an empty text.
    return QString();
}
