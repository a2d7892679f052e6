// Gallery entries for the chat history: no chats at all, a long list, a search that hits two
// chats, the starred filter, and the rename dialog open over the list. Each reads a database
// of its own (one per language, so the titles are in the variant's language); the fixture
// user's database is open again once the picture's page has its list.
#include "gallery.h"

#include "backend/sqlite/sqlite_manager.h"
#include "components/history_card/history_card_widget.h"
#include "components/text_field/text_field_widget.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "pages/chat_history/chat_history_widget.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>

using namespace solvane;

namespace {

struct GalleryChat {
    const char* en;
    const char* ar;
    bool starred;
};

// Newest change first; the dates step back by hours and days.
const GalleryChat kChats[] = {
    {"Quarterly budget review for the Dubai office", "مراجعة الميزانية الفصلية لمكتب دبي", true},
    {"Compare three cities for a holiday", "قارن بين ثلاث مدن للعطلة", false},
    {"Draft a reply to the landlord about the deposit", "صياغة رد على المالك بشأن التأمين", false},
    {"Python script to rename photos by the date taken", "سكربت بايثون لإعادة تسمية الصور حسب تاريخ التقاطها",
     true},
    {"Summarise the board meeting notes", "تلخيص ملاحظات اجتماع مجلس الإدارة", false},
    {"Marketing plan — Q3 launch", "خطة التسويق لإطلاق الربع الثالث", false},
    {"", "", false},
    {"Explain IBAN check digits", "شرح أرقام التحقق في الآيبان", true},
    {"Weekly meal plan, vegetarian", "خطة وجبات أسبوعية نباتية", false},
    {"Interview questions for a data analyst", "أسئلة مقابلة لمحلل بيانات", false},
    {"Tax residency rules in the UAE", "قواعد الإقامة الضريبية في الإمارات", false},
};

template <typename T> void run(QCoro::Task<T> task) {
    std::exception_ptr failure;
    QCoro::waitFor([](QCoro::Task<T> t, std::exception_ptr& error) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (...) {
            error = std::current_exception();
        }
    }(std::move(task), failure));
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<> fillChats(QString language) {
    std::shared_ptr<SqliteDatabase> db = SQLiteManager::database();
    const QString insert = QStringLiteral(
        "INSERT OR REPLACE INTO chats (id, title, created_at, updated_at, is_starred) VALUES (?, ?, "
        "datetime('2026-12-14 09:30:00', ? || ' hours'), datetime('2026-12-14 16:45:00', ? || ' hours'), "
        "?);");
    int index = 0;
    for (const GalleryChat& chat : kChats) {
        const QString title = QString::fromUtf8(language == QLatin1String("ar") ? chat.ar : chat.en);
        const QVariantList params{1765700000000LL + index, title, -30 * index - 48, -29 * index,
                                  chat.starred ? 1 : 0};
        co_await db->execute(insert, params);
        ++index;
    }
}

// Opens the entry's own database (filled each time: every entry has fresh stores), builds the page and, once
// the page is shown, runs `step`, waits for the list, and opens the fixture user's database again.
QWidget* historyPage(gallery::Context& context, bool withChats,
                     std::function<void(ChatHistoryWidget*)> step = {}) {
    const QString name =
        QStringLiteral("gallery_history_") + (withChats ? context.language() : QStringLiteral("empty"));
    run(SQLiteManager::instance().reopen(name));
    if (withChats) {
        run(fillChats(context.language()));
    }
    auto* page = new ChatHistoryWidget();
    const QString uid = context.fixture().user.uid;
    QPointer<ChatHistoryWidget> guard(page);
    context.afterShown([guard, step, uid] {
        gallery::waitUntil([guard] { return !guard || guard->loadsFinished() >= 1; });
        if (guard && step) {
            step(guard);
        }
        run(openUserDatabase(uid));
    });
    return page;
}

QString searchText(const QString& language) {
    return language == QLatin1String("ar") ? QString::fromUtf8("خطة") : QStringLiteral("plan");
}

} // namespace

SOLVANE_GALLERY_ENTRY("history-empty", 1280, 720,
                      [](gallery::Context& context) -> QWidget* { return historyPage(context, false); });

SOLVANE_GALLERY_ENTRY("history-many", 1280, 720,
                      [](gallery::Context& context) -> QWidget* { return historyPage(context, true); });

SOLVANE_GALLERY_ENTRY("history-search", 1280, 720, [](gallery::Context& context) -> QWidget* {
    const QString text = searchText(context.language());
    return historyPage(context, true, [text](ChatHistoryWidget* page) {
        const int before = page->loadsFinished();
        page->searchField()->field()->lineEdit()->setText(text);
        gallery::waitUntil([page, before] { return page->loadsFinished() > before; });
    });
});

SOLVANE_GALLERY_ENTRY("history-starred", 1280, 720, [](gallery::Context& context) -> QWidget* {
    return historyPage(context, true, [](ChatHistoryWidget* page) {
        const int before = page->loadsFinished();
        page->setStarredOnly(true);
        gallery::waitUntil([page, before] { return page->loadsFinished() > before; });
    });
});

SOLVANE_GALLERY_ENTRY("history-rename", 1280, 720, [](gallery::Context& context) -> QWidget* {
    return historyPage(context, true, [](ChatHistoryWidget* page) {
        HistoryCardWidget* first = page->findChild<HistoryCardWidget*>();
        if (first) {
            // Left open: the picture shows the dialog over the list.
            startGuarded(QStringLiteral("Gallery rename"), first->rename());
            QCoreApplication::processEvents();
        }
    });
});
