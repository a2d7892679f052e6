#include "layout_check_parts.h"

#include <QRegularExpression>

namespace solvane::gallery {

namespace {

// What a screen's own rules prescribe although the check would flag it. One line per case: the
// picture (a regular expression over "<entry>-<en|ar>-<theme>-<dpi>[-h720]"), the kind of fault,
// a regular expression over the widget's description, and the reason.
struct Prescribed {
    const char* picture;
    const char* kind;
    const char* where;
    const char* reason;
};

const Prescribed kPrescribed[] = {
    {"^settings-.*-ar-", "mirror", "UsageTable",
     "the usage table's cost columns stand to the right in both languages; only its first column "
     "follows the reading direction"},
    {"^settings-.*-ar-", "words", "UsageTable",
     "the usage table's texts are fixed English texts, shown as they are in both languages"},
    {"^settings-.*-ar-", "words", "solvane Workspace",
     "the sidebar's workspace row is a fixed product name, the same in every language"},
    {"-ar-", "words", "CorpCardFULLWidget|#companyPlan|#readyPlan|#selectedPlanName",
     "the corporate plans' names and seat ranges are the same in both languages"},
    {"-ar-", "words", "#companyStatus",
     "the company's subscription status is shown as the backend stores it"},
    {"-ar-", "words", "NoticeOverlay",
     "the screens' passing notices are fixed English texts (the sign-in manager's and the pages' own)"},
    {"-ar-", "words", "FFConfirmDialog", "confirmation dialogs carry fixed English titles and texts"},
    {".", "access", "#changePlan(Cancel|Save) .*is drawn unlike its 1 like neighbours",
     "the plan-change dialog's Cancel and Save are two actions of the same box, Cancel in the "
     "secondary look and Save filled green, not two choices of which one is chosen"},
    {"^toolkit-.*-ar-", "mirror", "^QLabel ",
     "the toolkit entries' own captions and sample texts (plain labels of the gallery) stand after a "
     "caption column as wide as its text in each language"},
    {"^toolkit-.*-ar-", "words", ".",
     "the toolkit entries show each control with sample texts of the gallery, not texts of the program"},
};

} // namespace

std::vector<LayoutFault> checkPicture(QWidget* window, const QImage& image, const CheckInput& input,
                                      PictureRecord* record) {
    PictureRecord own;
    layout::Picture picture(window, image, input, record ? record : &own);
    for (QWidget* w : picture.widgets) {
        layout::checkText(picture, w);
        layout::checkSquashed(picture, w);
        layout::checkScroll(picture, w);
        layout::checkOutside(picture, w);
        layout::checkSpacing(picture, w);
    }
    layout::checkOverlap(picture);
    layout::checkRules(picture);
    layout::recordPlaces(picture);
    if (input.language == QLatin1String("ar") && input.english) {
        layout::checkMirror(picture);
        layout::checkWords(picture);
    }
    layout::checkAccess(picture);
    layout::checkFocus(picture);
    return std::move(picture.faults);
}

bool isPrescribed(const QString& picture, const LayoutFault& fault, QString* reason) {
    for (const Prescribed& entry : kPrescribed) {
        if (fault.kind != QLatin1String(entry.kind)) {
            continue;
        }
        if (!QRegularExpression(QString::fromUtf8(entry.picture)).match(picture).hasMatch()) {
            continue;
        }
        if (!QRegularExpression(QString::fromUtf8(entry.where))
                 .match(fault.where + QLatin1Char(' ') + fault.detail)
                 .hasMatch()) {
            continue;
        }
        if (reason) {
            *reason = QString::fromUtf8(entry.reason);
        }
        return true;
    }
    return false;
}

} // namespace solvane::gallery
