// The application's entry point, called by the engine once data/app.so is loaded.
// For now it shows a first page with the product's name; the full start-up replaces this.
#include "engine/app_context.h"
#include "solvane_auth_flow/notice_overlay.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

extern "C" SOLVANE_APP_ENTRY int solvane_app_main(solvane::engine::AppContext* context) {
    auto* page = new QWidget();
    page->setObjectName("firstPage");
    auto* layout = new QVBoxLayout(page);
    auto* name = new QLabel(QStringLiteral("SOLVANE"), page);
    name->setAlignment(Qt::AlignCenter);
    QFont font = name->font();
    font.setPointSize(font.pointSize() * 3);
    font.setBold(true);
    name->setFont(font);
    layout->addWidget(name);
    new NoticeOverlay(page); // notices, and the layers beneath them, over the root
    context->setRootWidget(page);
    return 0;
}
