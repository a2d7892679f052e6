#include "components/prompt_window/answer_markdown_view.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextCursor>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

class AnswerMarkdownTest : public ::testing::Test {
protected:
    void SetUp() override {
        AnswerMarkdownView::setLinkLauncherForTests(
            [this](const QString& address) { launched.append(address); });
    }
    void TearDown() override { AnswerMarkdownView::setLinkLauncherForTests({}); }

    QStringList launched;
};

bool anyImage(QTextDocument* document) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat()) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

TEST_F(AnswerMarkdownTest, RendersTablesCodeListsAndLinks) {
    AnswerMarkdownView view;
    view.resize(500, 100);
    view.setMarkdownText(
        QStringLiteral("# Plan\n\n| City | Days |\n|---|---|\n| Rome | 3 |\n\n"
                       "```\nint x = 1;\n```\n\n- one\n- two\n\n[site](https://example.com)"));
    QTextDocument* document = view.document();
    const QString plain = document->toPlainText();
    EXPECT_TRUE(plain.contains("Rome"));
    EXPECT_TRUE(plain.contains("int x = 1;"));
    EXPECT_FALSE(plain.contains("|---|")) << "the table is a table, not text";

    int tables = 0;
    int lists = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        tables += cursor.currentTable() && cursor.currentTable()->cellAt(cursor).row() == 0 &&
                  cursor.currentTable()->cellAt(cursor).column() == 0;
        lists += block.textList() != nullptr;
    }
    EXPECT_EQ(tables, 1);
    EXPECT_EQ(lists, 2);
    EXPECT_GT(view.height(), 100) << "the view grows with its text; the window's body scrolls";
}

TEST_F(AnswerMarkdownTest, RawHtmlAndRemoteImagesStayInert) {
    QStringList asked;
    const auto saved = QTextDocument::defaultResourceProvider();
    QTextDocument::setDefaultResourceProvider([&](const QUrl& url) {
        asked.append(url.toString());
        return QVariant();
    });
    AnswerMarkdownView view;
    view.resize(400, 100);
    view.setMarkdownText(
        QStringLiteral("Before <b>loud</b> <img src=\"https://tracker.example/a.png\">\n\n"
                       "![chart](https://tracker.example/chart.png)\n\n<script>alert(1)</script>"));
    view.document()->documentLayout()->documentSize(); // lays out, which asks for the images
    view.grab();
    QTextDocument::setDefaultResourceProvider(saved);

    EXPECT_TRUE(asked.isEmpty()) << asked.join(", ").toStdString();
    const QString plain = view.document()->toPlainText();
    EXPECT_FALSE(plain.contains("alert")) << "raw HTML is left out by the safe conversion";
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            EXPECT_LT(it.fragment().charFormat().fontWeight(), QFont::DemiBold)
                << "raw <b> became markup: " << it.fragment().text().toStdString();
        }
    }
    EXPECT_TRUE(anyImage(view.document())) << "the markdown image stays a (never loaded) image";
}

TEST_F(AnswerMarkdownTest, OnlyWebLinksReachTheLauncher) {
    AnswerMarkdownView view;
    const struct Case {
        const char* target;
        bool launched;
    } cases[] = {{"https://example.com/a?b=1", true}, {"http://example.com", true},
                 {"javascript:alert(1)", false},      {"file:///etc/passwd", false},
                 {"data:text/html,hi", false},        {"", false}};
    for (const Case& c : cases) {
        launched.clear();
        view.followLink(QUrl(QString::fromLatin1(c.target)));
        EXPECT_EQ(launched.size(), c.launched ? 1 : 0) << c.target;
    }

    // A javascript: link in the answer loses its target in the conversion itself.
    view.setMarkdownText(QStringLiteral("[run](javascript:alert(1)) and [web](https://example.com)"));
    QStringList anchors;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor()) {
                anchors.append(it.fragment().charFormat().anchorHref());
            }
        }
    }
    EXPECT_FALSE(anchors.join(' ').contains("javascript")) << anchors.join(", ").toStdString();
    EXPECT_TRUE(anchors.contains("https://example.com"));
}

TEST_F(AnswerMarkdownTest, EachParagraphTakesTheDirectionOfItsText) {
    AnswerMarkdownView view;
    view.setMarkdownText(
        QStringLiteral("السماء زرقاء بسبب التشتت.\n\nEnglish paragraph.\n\n- بند أول\n- item two"));
    view.resize(400, 300);
    QList<Qt::LayoutDirection> directions;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        if (!block.text().isEmpty()) {
            directions.append(block.textDirection());
        }
    }
    EXPECT_EQ(directions, (QList<Qt::LayoutDirection>{Qt::RightToLeft, Qt::LeftToRight, Qt::RightToLeft,
                                                      Qt::LeftToRight}));
    // Set as it reads: in this left-to-right application the Arabic paragraph ends at the right
    // edge, the English one starts at the left.
    const QTextBlock arabic = view.document()->begin();
    const QTextBlock english = arabic.next();
    const double width = view.document()->textWidth();
    const QRectF arabicLine = arabic.layout()->lineAt(0).naturalTextRect();
    const QRectF englishLine = english.layout()->lineAt(0).naturalTextRect();
    EXPECT_NEAR(arabicLine.right(), width, 2.0);
    EXPECT_GT(arabicLine.left(), 10.0);
    EXPECT_NEAR(englishLine.left(), 0.0, 2.0);
}
