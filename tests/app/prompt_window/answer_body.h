#pragma once
// An answer view as a window holds it, for the answer view's tests: a view in a scrolling body of
// a given size, shown, and long texts to fill it.

#include "components/prompt_window/answer_markdown_view.h"
#include "flutter_flow/ui/ff_scroll_area.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QVBoxLayout>

struct Body {
    explicit Body(QSize size) {
        area = new FFScrollArea(&window);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        view = new AnswerMarkdownView(content);
        column->addWidget(view);
        column->addStretch(1);
        area->setWidget(content);
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(area);
        window.resize(size);
        window.show();
    }
    void show(const QString& markdown) {
        view->setMarkdownText(markdown);
        AnswerMarkdownView::finishBuilds();
        settle();
    }
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
    }
    QScrollBar* bar() const { return area->verticalScrollBar(); }
    QString visibleText() const { return view->textIn(view->visibleArea()); }

    QWidget window;
    FFScrollArea* area;
    AnswerMarkdownView* view;
};

// Paragraphs long enough to wrap in a narrow window, with a table after every fortieth and a
// list after every twenty-fifth; the text ends with "The very end.".
inline QString paragraphs(int count) {
    QString text;
    for (int i = 0; i < count; ++i) {
        text += QStringLiteral("Paragraph %1 says something about the trial, long enough to wrap on a narrow "
                               "window at least once or twice.\n\n")
                    .arg(i);
        if (i % 40 == 39) {
            text += QStringLiteral("| Name | Value |\n|---|---:|\n| a%1 | 1 |\n| b%1 | 2 |\n\n").arg(i);
        }
        if (i % 25 == 24) {
            text += QStringLiteral("- point %1\n- another point\n\n").arg(i);
        }
    }
    return text + QStringLiteral("The very end.");
}
