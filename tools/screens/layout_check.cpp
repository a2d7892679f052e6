/*
 * Holds the table of faults that the screens' own rules prescribe, and runs the whole-screen check
 * on one picture. checkPicture wraps the window, its drawn image and the input in a
 * layout::Picture, runs the per-widget checks on each widget, then the checks over the whole
 * picture, and returns the faults the picture collected. exceptionsFor matches a fault against the
 * table by its kind, by an optional regular expression over its detail, and by a name found on the
 * widget or an ancestor up to its window. Entries are named by an eight-character text id, an
 * object name or a class name.
 */
#include "layout_check_parts.h"

#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_label.h"

#include <QRegularExpression>

namespace solvane::gallery {

// Built once, on the first call. An entry's position in this vector is the index that
// exceptionsFor returns, so reordering entries changes the indices that faults carry.
const std::vector<Exception>& exceptions() {
    // By text id: the text of that id in the picture's language, or a widget whose object name is
    // the id. By widget: its object name or class, the widget itself or an ancestor.
    static const std::vector<Exception> table = {
        // Words of the text table that stay in Latin letters in Arabic.
        {"words", "bn8ijwle", nullptr, "the language menu's \"English\" is the same word in both languages"},
        {"words", "mq7lkbjl", nullptr, "\"Hushguard\" is the privacy mode's brand, untranslated"},
        {"words", "i966arpt", nullptr, "the brand \"Hushguard\" stays in Latin letters inside the Arabic"},
        {"words", "yfxg613i", nullptr, "the credit package text names the brand Hushguard"},
        {"words", "c9i8jc58", nullptr, "the product name SOLVANE stays in capitals in both languages"},
        {"words", "houp0jab", nullptr, "the invitation names the product and the vendor's web domain"},
        {"words", "78xqcstg", nullptr, "the saved table's line names the SOLVANE folder of the Documents"},
        {"words", "7nwhf1kk", nullptr,
         "the sign-in screens show the vendor's web domain, the same in both languages"},
        {"words", "70qi3q8a", nullptr,
         "the sign-in screens show the vendor's web domain, the same in both languages"},
        {"words", "jvdijirr", nullptr,
         "the sign-in screens show the vendor's web domain, the same in both languages"},
        {"words", "9sx1unbb", nullptr,
         "the sign-in screens show the vendor's web domain, the same in both languages"},
        {"words", "c1ycjcb5", nullptr,
         "the key field's hint is the provider's key prefix, the same in both languages"},
        {"words", "apiKeyField", nullptr,
         "the key card's hint is a masked key of the provider's key prefix and bullets (\"No Key Set\" "
         "without one)"},
        {"words", "yhh769oj", nullptr, "the domain field's hint shows an example domain"},
        {"words", "4w4h6l7x", nullptr,
         "the company name's hint shows the example company of the domain hint"},
        {"words", "l302ajgf", nullptr, "OpenRouter is the name of the service whose key this is"},
        {"words", "0kwwr4fn", nullptr, "OpenRouter is the name of the service whose key this is"},
        {"words", "iyuqn484", nullptr, "OpenRouter is the name of the service whose key this is"},
        {"words", "5kc9zu9y", nullptr, "OpenRouter is the name of the service whose key this is"},
        {"words", "ion5vm8z", nullptr, "OpenRouter is the name of the service whose key this is"},
        {"words", "pdtz9niw", nullptr, "OpenRouter is the name of the service whose key this is"},
        {"words", "efpnt5x8", nullptr, "PDF is the name of the file format"},
        // Fixed English texts of the screens, not from the text table.
        {"words", "solvaneWorkspace", nullptr,
         "the sidebar's workspace row is a fixed product name, the same in every language"},
        {"words", "UsageTable", nullptr,
         "the usage table's texts are fixed English texts, shown as they are in both languages"},
        {"words", "sidebarType", nullptr,
         "the sidebar shows the raw account type as the user document holds it"},
        {"words", "bpoh3uyj", nullptr,
         "the account type tile shows the raw account type as the user document holds it"},
        {"words", "userInitials", nullptr, "the user card's badge shows the initials of the user's name"},
        {"words", "PackageCardWidget", nullptr,
         "the credit packages' names and prices are the same in both languages"},
        {"words", "starterCreditLine", nullptr, "the starter-credit line is a fixed English text"},
        {"words", "CorpCardWidget", nullptr,
         "the corporate plans' names, ranges and prices are the same in both languages"},
        {"words", "CorpCardFULLWidget", nullptr,
         "the corporate plans' names, ranges and prices are the same in both languages"},
        {"words", "companyPlan", nullptr, "the corporate plans' names are the same in both languages"},
        {"words", "readyPlan", nullptr, "the onboarding's last step shows the plan by its key"},
        {"words", "selectedPlanName", nullptr, "the corporate plans' names are the same in both languages"},
        {"words", "priceMonthly", nullptr, "the onboarding's prices read \"$\" and the amount with \"/mo\""},
        {"words", "priceYearly", nullptr, "the onboarding's prices read \"$\" and the amount with \"/yr\""},
        {"words", "checkoutPrice", nullptr,
         "the onboarding's prices read \"$\" and the amount with \"/yr\" or \"/mo\""},
        {"words", "readyApiStatus", nullptr,
         "the key's status on the onboarding's last step is a fixed English text"},
        {"words", "companyStatus", nullptr,
         "the company's subscription status is shown as the backend stores it"},
        {"words", "ButtonWidget", nullptr,
         "the plan-change dialog's plan buttons carry fixed English labels"},
        {"words", "ButtonCopyWidget", nullptr,
         "the plan-change dialog's \"Cancel\" and \"Save\" are fixed English texts"},
        {"words", "Button2Widget", nullptr, "the members dialog's \"Close\" is a fixed English label"},
        {"words", "Button3Widget", nullptr, "the fact sheet's button reads \"Save\" in both languages"},
        {"words", "NoticeOverlay", nullptr,
         "the screens' passing notices are fixed English texts (the sign-in manager's and the pages' own)"},
        {"words", "FFConfirmDialog", nullptr, "confirmation dialogs carry fixed English titles and texts"},
        {"mirror", "UsageTable", nullptr,
         "the usage table's cost columns stand to the right in both languages; only its first column "
         "follows the reading direction"},
        // Fields whose screen gives them a hint and no label.
        {"access", "hsrch7q2", "no label on screen shows that name",
         "the history's search field shows a search icon and its hint, no label"},
        {"access", "ck3sla98", "no label on screen shows that name",
         "the prompt bar's field shows its hint, no label"},
        {"access", "qplkzag1", "no label on screen shows that name",
         "the mask-word field shows its hint beside \"Add\", no label"},
        {"access", "s9oo4wyq", "no label on screen shows that name",
         "the custom amount field shows its hint above the packages, no label"},
        {"access", "k0x9c5a4", "no label on screen shows that name",
         "the create-account screen's country chooser shows its hint \"Country...\", no label"},
        {"access", "ffDropDownSearch", "no label on screen shows that name",
         "a searchable chooser's search box shows its hint, no label"},
        {"access", "changePlanCancel", "is drawn unlike its 1 like neighbours",
         "the plan-change dialog's Cancel and Save are two actions of the same box, Cancel in the "
         "secondary look and Save filled green, not two choices of which one is chosen"},
        {"access", "changePlanSave", "is drawn unlike its 1 like neighbours",
         "the plan-change dialog's Cancel and Save are two actions of the same box, Cancel in the "
         "secondary look and Save filled green, not two choices of which one is chosen"},
        // The gallery's own.
        {"words", "galleryCaption", nullptr, "the gallery's own captions are not texts of the program"},
    };
    return table;
}

namespace {

// A text as read, without the marks that set the direction of its runs.
QString withoutDirectionMarks(QString text) {
    // Removes the Unicode bidi marks (LRM, RLM, embeddings and overrides, isolates) before
    // trimming. Otherwise an Arabic rendering that wraps a text in such marks would not compare
    // equal to the text-table entry.
    text.remove(
        QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]")));
    return text.trimmed();
}

bool isTextId(const QString& name) {
    // Eight lower-case letters or digits, anchored at both ends. "bn8ijwle" matches, but
    // "apiKeyField" and "UsageTable" do not, so those are matched only by object name or class
    // name.
    static const QRegularExpression id(QStringLiteral("^[a-z0-9]{8}$"));
    return id.match(name).hasMatch();
}

// Tries the cheap matches first: object name, class name, then the id an FFLabel carries. Only for
// a name shaped like a text id does it compare the shown text with that id's text in the current
// language.
bool names(const QWidget* widget, const QString& name) {
    if (widget->objectName() == name || QLatin1String(widget->metaObject()->className()) == name) {
        return true;
    }
    if (const auto* label = qobject_cast<const FFLabel*>(widget); label && label->textId() == name) {
        return true;
    }
    if (!isTextId(name)) {
        return false;
    }
    // An empty or blank translation is refused, so an id with no text cannot match every widget
    // whose shown text is empty.
    const std::optional<QString> shown = layout::wholeTextOf(widget);
    const QString text = FFLocalizations::of().getText(name);
    return shown && !text.trimmed().isEmpty() && withoutDirectionMarks(*shown) == withoutDirectionMarks(text);
}

} // namespace

// Returns every matching entry, not just the first. The same text may be named by several ids, and
// LayoutFault::exceptions keeps them all.
std::vector<int> exceptionsFor(const QString& kind, const QWidget* widget, const QString& detail) {
    std::vector<int> found;
    const std::vector<Exception>& table = exceptions();
    for (size_t i = 0; i < table.size(); ++i) {
        const Exception& entry = table[i];
        // The kind must match exactly. An entry of kind "words" never covers a "mirror" fault on
        // the same widget, which is why UsageTable appears twice in the table.
        if (kind != QLatin1String(entry.kind)) {
            continue;
        }
        // A null detail covers any fault of the kind. A detail is an unanchored regular
        // expression, so it needs to match only part of the fault's text. For example, "is drawn
        // unlike its 1 like neighbours" covers changePlanCancel's fault when its group has two
        // members.
        if (entry.detail && !QRegularExpression(QString::fromUtf8(entry.detail)).match(detail).hasMatch()) {
            continue;
        }
        const QString name = QString::fromUtf8(entry.widget);
        // Starts at the faulty widget itself and climbs its parents. The window is tested before
        // the loop stops, so a name on the window counts but nothing above it does.
        for (const QWidget* up = widget; up; up = up->parentWidget()) {
            if (names(up, name)) {
                found.push_back(static_cast<int>(i));
                // One index per entry, however many ancestors carry the name.
                break;
            }
            if (up->isWindow()) {
                break;
            }
        }
    }
    return found;
}

std::vector<LayoutFault> checkPicture(QWidget* window, const QImage& image, const CheckInput& input,
                                      PictureRecord* record) {
    // When the caller wants no record, the checks still write places into this local one.
    PictureRecord own;
    layout::Picture picture(window, image, input, record ? record : &own);
    // The per-widget checks run first, each adding its faults to the picture.
    for (QWidget* w : picture.widgets) {
        layout::checkText(picture, w);
        layout::checkSquashed(picture, w);
        layout::checkScroll(picture, w);
        layout::checkOutside(picture, w);
        layout::checkSpacing(picture, w);
        layout::checkDrawn(picture, w);
    }
    // Overlap and the rules then look at the whole picture. recordPlaces stores this picture's
    // places so that a later Arabic picture can be compared with them.
    layout::checkOverlap(picture);
    layout::checkRules(picture);
    layout::recordPlaces(picture);
    // Mirror and words need the English picture of the same entry, theme, DPI and size. They run
    // only for Arabic, and only when that record was given.
    if (input.language == QLatin1String("ar") && input.english) {
        layout::checkMirror(picture);
        layout::checkWords(picture);
    }
    layout::checkAccess(picture);
    // checkFocus clears the keyboard focus, then gives it to each Tab stop in turn and takes it
    // away again, leaving no widget focused. It therefore comes after every check that reads the
    // picture as it was drawn.
    layout::checkFocus(picture);
    // The faults are moved out of the picture. The picture is local and goes away on return.
    return std::move(picture.faults);
}

} // namespace solvane::gallery
