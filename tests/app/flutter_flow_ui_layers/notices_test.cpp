#include "auth/notice_sink.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/ui/ff_dialog.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/upload_message.h"
#include "solvane_auth_flow/notice_overlay.h"

#include <QAccessible>
#include <QLabel>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using solvane::NoticeColors;
using std::chrono::milliseconds;

namespace {

class NoticeTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(800, 600);
        overlay = new NoticeOverlay(&window);
        window.show();
    }
    void TearDown() override {
        solvane::setAnimationTimeScale(1.0);
        solvane::applyBrightness(Brightness::light);
        solvane::setNoticeSink(nullptr);
    }

    QWidget window;
    NoticeOverlay* overlay = nullptr;
};

} // namespace

TEST_F(NoticeTest, ASecondNoticeWaitsBehindTheFirstUnlessTheFirstIsDismissed) {
    solvane::NoticeSink* sink = solvane::noticeSink();
    ASSERT_EQ(sink, overlay);
    sink->showNotice(QStringLiteral("Insufficient balance."), milliseconds(60'000));
    sink->showNotice(QStringLiteral("Initializing session..."), milliseconds(60'000));
    EXPECT_EQ(overlay->currentText(), "Insufficient balance.");
    EXPECT_EQ(overlay->queuedCount(), 1);

    // The caller that removes the current notice first (as showUploadMessage does) is shown
    // next; the waiting one still follows.
    overlay->dismissCurrent();
    EXPECT_EQ(overlay->currentText(), "Initializing session...");
    EXPECT_EQ(overlay->queuedCount(), 0);
    overlay->dismissCurrent();
    EXPECT_TRUE(overlay->currentText().isEmpty());
    EXPECT_FALSE(overlay->isVisible());

    showUploadMessage(&window, QStringLiteral("Uploading file..."), true);
    showUploadMessage(&window, QStringLiteral("Success!"));
    EXPECT_EQ(overlay->currentText(), "Success!");
    EXPECT_EQ(overlay->queuedCount(), 0);
}

TEST_F(NoticeTest, EachNoticeKeepsItsOwnDurationAndTheQueueMovesOnByItself) {
    solvane::setAnimationTimeScale(0.01); // 4 s become 40 ms, a day stays long
    solvane::noticeSink()->showNotice(QStringLiteral("first"));
    solvane::noticeSink()->showNotice(QStringLiteral("second"), milliseconds(24LL * 3600 * 1000));
    EXPECT_EQ(overlay->currentText(), "first");
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->currentText() == "second"; }, 3000));
    QTest::qWait(100); // well past the first notice's (scaled) 4 s
    EXPECT_EQ(overlay->currentText(), "second");
}

TEST_F(NoticeTest, ColoursDefaultToTheOrangeWithPrimaryTextAndFollowTheTheme) {
    struct Case {
        Brightness brightness;
        NoticeColors asked;
        QColor background;
        QColor foreground;
    };
    const auto light = FlutterFlowTheme::of(Brightness::light);
    const auto dark = FlutterFlowTheme::of(Brightness::dark);
    const Case cases[] = {
        {Brightness::light, {}, QColor::fromRgba(0xFFE99542), light->primaryText()},
        {Brightness::dark, {}, QColor::fromRgba(0xFFE99542), dark->primaryText()},
        {Brightness::light, NoticeColors::error(), light->error(), light->primaryText()},
        {Brightness::dark, NoticeColors::error(), dark->error(), dark->primaryText()},
        {Brightness::dark, NoticeColors::fixed(Qt::blue, Qt::white), QColor(Qt::blue), QColor(Qt::white)},
        {Brightness::dark, NoticeColors::fixed(Qt::blue), QColor(Qt::blue), dark->primaryText()},
    };
    ASSERT_NE(light->error(), dark->error()); // else the two error rows would not tell apart
    QLabel* text = overlay->findChild<QLabel*>(QStringLiteral("noticeText"));
    for (const Case& c : cases) {
        FlutterFlowTheme::setAmbientBrightness(c.brightness);
        solvane::RecordingNoticeSink recording;
        recording.showNotice(QStringLiteral("x"), milliseconds(4000), c.asked);
        ASSERT_EQ(recording.notices.size(), 1u);
        EXPECT_EQ(recording.notices[0].background, c.background);
        EXPECT_EQ(recording.notices[0].foreground, c.foreground);

        overlay->dismissCurrent();
        overlay->showNotice(QStringLiteral("x"), milliseconds(60'000), c.asked);
        EXPECT_EQ(overlay->currentColors().background, c.background);
        EXPECT_EQ(overlay->currentColors().foreground, c.foreground);
        EXPECT_EQ(text->palette().color(QPalette::WindowText), c.foreground);
    }

    // Notices shown in the light theme take the dark colours once the theme changes while one
    // is on screen: the default look and the error look alike.
    for (const NoticeColors& asked : {NoticeColors(), NoticeColors::error()}) {
        FlutterFlowTheme::setAmbientBrightness(Brightness::light);
        overlay->dismissCurrent();
        overlay->showNotice(QStringLiteral("Minimum amount is $20."), milliseconds(60'000), asked);
        solvane::applyBrightness(Brightness::dark);
        EXPECT_EQ(text->palette().color(QPalette::WindowText), dark->primaryText());
        EXPECT_EQ(overlay->currentColors().background, asked.background ? dark->error() : dark->secondary());
    }
}

TEST_F(NoticeTest, SecretsInANoticeAreHiddenAndOrdinaryTextsStay) {
    struct Case {
        QString text;
        QString secret; // empty: the text must come through unchanged
    };
    const QString jwt =
        QStringLiteral("eyJhbGciOiJSUzI1NiIsImtpZCI6IjEifQ.eyJzdWIiOiJ1MSIsImV4cCI6MTcwMDAwMDAwMH0."
                       "c2lnbmF0dXJlLWJ5dGVzLWhlcmUtbG9uZw");
    const Case cases[] = {
        {QStringLiteral("HTTP 401: invalid key sk-or-v1-0a1b2c3d4e5f60718293a4b5c6d7e8f9"),
         QStringLiteral("sk-or-v1-0a1b2c3d4e5f60718293a4b5c6d7e8f9")},
        {QStringLiteral("Authorization: Bearer ya29.a0AfH6SMBx-token_value.part"),
         QStringLiteral("ya29.a0AfH6SMBx")},
        {QStringLiteral("token rejected: ") + jwt, jwt},
        {QStringLiteral("GET /v1?key=AIzaSyD-abcdefghijklmnopqrstuvwx12345 failed"),
         QStringLiteral("AIzaSyD-abc")},
        {QStringLiteral("vault 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08 unusable"),
         QStringLiteral("9f86d081884c7d659a2feaa0c55ad015")},
        {QStringLiteral("Minimum amount is $20."), {}},
        {QStringLiteral("PDFs exported successfully into SOLVANE Prompt PDFs!"), {}},
        {QStringLiteral("Cloud Function getDecryptedSessionKey timed out"), {}},
        {QStringLiteral("model meta-llama/llama-3.1-405b-instruct is unavailable"), {}},
        {QStringLiteral("Error: The email address someone@solvane.ae is already in use."), {}},
    };
    solvane::RecordingNoticeSink recording;
    for (const Case& c : cases) {
        recording.showNotice(c.text);
        overlay->dismissCurrent();
        overlay->showNotice(c.text);
        const QString recorded = recording.notices.back().text;
        if (c.secret.isEmpty()) {
            EXPECT_EQ(recorded, c.text);
            EXPECT_EQ(overlay->currentText(), c.text);
        } else {
            EXPECT_FALSE(recorded.contains(c.secret)) << recorded.toStdString();
            EXPECT_TRUE(recorded.contains(QStringLiteral("[hidden]"))) << recorded.toStdString();
            EXPECT_FALSE(overlay->currentText().contains(c.secret));
            EXPECT_FALSE(overlay->accessibleName().contains(c.secret));
        }
    }
    // The loading form is cleaned the same way.
    recording.showLoadingNotice(QStringLiteral("Using sk-ant-api03-abcdefghijklmnop"), milliseconds(10),
                                QColor());
    EXPECT_EQ(recording.notices.back().text, QStringLiteral("Using [hidden]"));
}

TEST_F(NoticeTest, AssistiveTechnologyReadsTheNoticeAsTextWhileItIsShown) {
    overlay->showNotice(QStringLiteral("Copied"), milliseconds(60'000));
    QAccessibleInterface* notice = QAccessible::queryAccessibleInterface(overlay);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->role(), QAccessible::Notification);
    EXPECT_EQ(notice->text(QAccessible::Name), "Copied");
    EXPECT_FALSE(notice->state().invisible);
    QAccessibleInterface* text =
        QAccessible::queryAccessibleInterface(overlay->findChild<QLabel*>(QStringLiteral("noticeText")));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->role(), QAccessible::StaticText);
    EXPECT_EQ(text->text(QAccessible::Name), "Copied");

    overlay->dismissCurrent();
    EXPECT_TRUE(notice->state().invisible);
    EXPECT_TRUE(notice->text(QAccessible::Name).isEmpty());
}

TEST_F(NoticeTest, ANoticeShowsAboveAnOpenDialogAndLetsTapsThrough) {
    auto* content = new QWidget;
    content->setFixedSize(200, 100);
    FFLayer* layer = openFFDialog(&window, content, QStringLiteral("Change Plan"));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->parentWidget(), &window);
    overlay->showNotice(QStringLiteral("Please select a plan."), milliseconds(60'000));
    const QObjectList children = window.children();
    EXPECT_GT(children.indexOf(overlay), children.indexOf(layer)); // later sibling = drawn above

    // A second layer opened while the notice shows goes beneath it as well.
    FFLayer* second = openFFDialog(&window, new QWidget, QStringLiteral("second"));
    EXPECT_GT(window.children().indexOf(overlay), window.children().indexOf(second));
    second->dismiss();

    // A tap on the notice falls through to the barrier: the dialog closes without an answer.
    const QPoint onNotice = overlay->geometry().center();
    EXPECT_EQ(window.childAt(onNotice), layer);
    QTest::mouseClick(layer, Qt::LeftButton, {}, layer->mapFrom(&window, onNotice));
    EXPECT_TRUE(layer->isDismissed());
}
