/*
 * Tests the upload path end to end: how uploadStoragePath names a file, how selectFiles() runs
 * through the real file selector plugin, and how showUploadMessage() shows its notices.
 * SelectFilesTest puts the plugin on an in-process messenger, registered on the host side and
 * reached from the app side. It swaps the dialog for one that answers with `picked` and the upload
 * clock for a counter. TearDown clears these hooks in reverse order, so no test leaks them.
 * UploadMessageTest only restores the global notice sink, the message durations and the theme
 * brightness after each test.
 */
#include "auth/auth_util.h"
#include "auth/notice_sink.h"
#include "fake_registrar.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/ui/upload_message.h"
#include "flutter_flow/upload_data.h"
#include "solvane_auth_flow/notice_overlay.h"

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "plugins/file_selector/file_selector_client.h"
#include "plugins/file_selector/file_selector_plugin.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <stdexcept>

using namespace solvane::engine;
using namespace solvane::plugins;
using std::chrono::milliseconds;

namespace {

// What selectFiles() threw, or empty (QCoro::waitFor never returns from a task that throws).
std::string selectFilesError() {
    auto guarded = []() -> QCoro::Task<std::string> {
        try {
            co_await selectFiles();
        } catch (const std::exception& e) {
            co_return std::string("error: ") + e.what();
        }
        // An empty string means selectFiles() finished without throwing, whether the user
        // cancelled or picked files.
        co_return std::string();
    };
    return QCoro::waitFor(guarded());
}

TEST(UploadStoragePath, BuildsUserFolderTimeIndexAndExtension) {
    struct Case {
        const char* uid;
        qint64 micros;
        int index;
        const char* fileName;
        const char* path;
    };
    // The path is users/<uid>/uploads/<micros>_<index>.<ext>, with the extension taken after the
    // last dot. So "archive.tar.gz" gives "gz", a name with no dot is used whole ("README" gives
    // "7_0.README"), and ".bashrc" gives "bashrc". An empty uid leaves an empty segment, as in
    // "users//uploads".
    const Case cases[] = {
        {"u1", 1765000000000001, 1, "report.final.pdf", "users/u1/uploads/1765000000000001_1.pdf"},
        {"u1", 7, 0, "README", "users/u1/uploads/7_0.README"},
        {"abc", 12, 3, ".bashrc", "users/abc/uploads/12_3.bashrc"},
        {"abc", 12, 2, "archive.tar.gz", "users/abc/uploads/12_2.gz"},
        {"", 5, 0, "a.png", "users//uploads/5_0.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(uploadStoragePath(c.uid, c.micros, c.index, c.fileName), c.path);
    }
}

using solvane::testing::FakeRegistrar;

// The real plugin on an in-process messenger with a scripted dialog.
class SelectFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        setAppMessenger(&messenger.app());
        RegisterFileSelectorPlugin(&registrar);
        // The stub counts each opening and answers at once with `picked`; left empty, as in
        // CancelGivesNone, it acts as a cancel.
        setFileOpenDialogForTests([this](std::function<void(const QStringList&)> done) {
            ++dialogsOpened;
            done(picked);
        });
        // The clock adds 10 before each read, so starting from 1000 the reads give 1010, 1020 and
        // 1030, the prefixes expected in LoadsEveryPickedFileInOrder.
        setUploadClockForTests([this] { return clock += 10; });
        FirebaseUser user;
        user.uid = QStringLiteral("uid-42");
        // This uid becomes the "users/uid-42/" part of every storage path built in these tests.
        signedInUser() = SolvaneFirebaseUser::fromFirebaseUser(user);
    }
    void TearDown() override {
        signedInUser().reset();
        setUploadClockForTests({});
        setFileOpenDialogForTests({});
        setAppMessenger(nullptr);
    }
    QString writeFile(const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        QFile file(path);
        // Uses EXPECT rather than ASSERT, because an ASSERT cannot sit in a helper that returns a
        // value; a failed open is reported, but the path is still returned.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QTemporaryDir dir;
    InProcessMessenger messenger;
    // The registrar binds the plugin to the messenger's host side, so the plugin's channel handler
    // lives there while selectFiles() calls from the app side.
    FakeRegistrar registrar{kFileSelectorPluginName, messenger.host()};
    QStringList picked;
    int dialogsOpened = 0;
    qint64 clock = 1000;
};

} // namespace

TEST_F(SelectFilesTest, CancelGivesNone) {
    // With nothing picked, the dialog opens exactly once and selectFiles() yields no value instead
    // of an empty list.
    EXPECT_FALSE(QCoro::waitFor(selectFiles()).has_value());
    EXPECT_EQ(dialogsOpened, 1);
}

TEST_F(SelectFilesTest, LoadsEveryPickedFileInOrder) {
    // The PDF bytes hold a NUL, so the length 11 is given explicitly to keep the bytes after it;
    // the empty file checks that zero bytes load as empty.
    picked = {writeFile(QStringLiteral("README"), "read me"),
              writeFile(QStringLiteral("report.final.pdf"), QByteArray("%PDF\0binary", 11)),
              writeFile(QStringLiteral("empty.txt"), QByteArray())};
    const auto files = QCoro::waitFor(selectFiles());
    ASSERT_TRUE(files.has_value());
    ASSERT_EQ(files->size(), 3);
    // The clock is read once per file.
    EXPECT_EQ(files->at(0).storagePath(), "users/uid-42/uploads/1010_0.README");
    EXPECT_EQ(files->at(1).storagePath(), "users/uid-42/uploads/1020_1.pdf");
    EXPECT_EQ(files->at(2).storagePath(), "users/uid-42/uploads/1030_2.txt");
    EXPECT_EQ(files->at(0).bytes(), "read me");
    EXPECT_EQ(files->at(1).bytes(), QByteArray("%PDF\0binary", 11));
    EXPECT_TRUE(files->at(2).bytes().isEmpty());
    EXPECT_EQ(files->at(1).originalFilename(), "report.final.pdf");

    // The uploaded file's name is the last segment of its storage path, here "1020_1.pdf", and the
    // original name rides along.
    const FFUploadedFile upload = files->at(1).toUploadedFile();
    EXPECT_EQ(upload.name(), "1020_1.pdf");
    EXPECT_EQ(upload.bytes(), QByteArray("%PDF\0binary", 11));
    EXPECT_EQ(upload.originalFilename(), "report.final.pdf");
    EXPECT_FALSE(upload.height().has_value());
}

TEST_F(SelectFilesTest, FailuresReachTheCaller) {
    // The second path is never written, so reading it fails and the whole call throws, even though
    // a.txt is readable; the message names the missing file.
    picked = {writeFile(QStringLiteral("a.txt"), "a"), dir.filePath(QStringLiteral("gone.txt"))};
    EXPECT_NE(selectFilesError().find("Could not read gone.txt"), std::string::npos);

    // A handler set on the host channel replaces the plugin's handler, and its error code comes
    // through in the thrown message.
    MethodChannel(messenger.host(), kFileSelectorChannel)
        .setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) {
            result->error("dialog-unavailable", "no display");
        });
    EXPECT_NE(selectFilesError().find("dialog-unavailable"), std::string::npos);
    // With no handler on the channel at all, selectFiles() throws an error that says the selector
    // is not available.
    MethodChannel(messenger.host(), kFileSelectorChannel).setMethodCallHandler({});
    EXPECT_NE(selectFilesError().find("not available"), std::string::npos);
}

// The dialog answers when it closes; other messages keep flowing meanwhile.
TEST_F(SelectFilesTest, DialogDoesNotHoldUpTheMessenger) {
    std::function<void(const QStringList&)> close;
    // This stub keeps `done` instead of calling it, so the dialog's reply stays pending until the
    // test calls close.
    setFileOpenDialogForTests([&](std::function<void(const QStringList&)> done) { close = std::move(done); });
    MethodChannel(messenger.host(), "test/echo")
        .setMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            result->success(call.arguments);
        });

    std::optional<MethodReply> dialogReply;
    MethodChannel(messenger.app(), kFileSelectorChannel)
        .invokeMethod(kOpenFilesMethod, {}, [&](const MethodReply& reply) { dialogReply = reply; });
    // Waits until the plugin has actually opened the dialog before testing that other calls still
    // get through.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(close); }, 2000));
    // The echo call completes while the dialog is still open, which shows the open dialog does not
    // block the messenger.
    const MethodReply echo =
        QCoro::waitFor(callMethod(messenger.app(), "test/echo", "ping", EncodableValue(1)));
    EXPECT_EQ(echo.result, EncodableValue(1));
    EXPECT_FALSE(dialogReply.has_value());

    // The reply carries the closed dialog's paths as given, in order, as a list of strings,
    // whether or not the files exist.
    close({QStringLiteral("/tmp/x.bin"), QStringLiteral("/tmp/y")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogReply.has_value(); }, 2000));
    EXPECT_EQ(dialogReply->result,
              EncodableValue(EncodableList{EncodableValue("/tmp/x.bin"), EncodableValue("/tmp/y")}));
    // A method the plugin does not handle comes back as NotImplemented rather than as an error.
    EXPECT_EQ(QCoro::waitFor(FileSelectorClient::invoke("getDirectoryPath")).kind,
              MethodReply::Kind::NotImplemented);
}

// The plugin's own dialog: several existing files, answered when it closes.
TEST_F(SelectFilesTest, SystemDialogPicksSeveralFilesOrCancels) {
    // Clearing the hook makes the plugin open its real QFileDialog.
    setFileOpenDialogForTests({});
    const QString first = writeFile(QStringLiteral("one.txt"), "1");
    const QString second = writeFile(QStringLiteral("two.md"), "2");
    // Polls the top-level widgets for up to 2 s for a visible QFileDialog and returns null if none
    // appears, which the ASSERT_NE after each call catches.
    const auto openDialog = [] {
        QFileDialog* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                        found = dialog;
                    }
                }
                return found != nullptr;
            },
            2000);
        return found;
    };

    std::optional<MethodReply> reply;
    MethodChannel(messenger.app(), kFileSelectorChannel)
        .invokeMethod(kOpenFilesMethod, {}, [&](const MethodReply& r) { reply = r; });
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    dialog->setDirectory(dir.path());
    // Typed as the user would: several quoted names in the name field.
    auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(nameField, nullptr);
    nameField->setText(QStringLiteral("\"one.txt\" \"two.md\""));
    static_cast<QDialog*>(dialog)->accept(); // the file dialog's own accept checks the names
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 2000));
    ASSERT_EQ(reply->kind, MethodReply::Kind::Success);
    const auto* paths = reply->result.getIf<EncodableList>();
    ASSERT_NE(paths, nullptr);
    QStringList got;
    for (const auto& path : *paths) {
        got.append(QString::fromStdString(path.as<std::string>()));
    }
    // The paths are sorted before comparing, so the test does not depend on the order the dialog
    // returns them.
    got.sort();
    EXPECT_EQ(got, (QStringList{first, second}));

    reply.reset();
    MethodChannel(messenger.app(), kFileSelectorChannel)
        .invokeMethod(kOpenFilesMethod, {}, [&](const MethodReply& r) { reply = r; });
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Rejecting the dialog still gives a Success reply, but with a null result; that is how a
    // cancel reaches the caller.
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 2000));
    EXPECT_EQ(reply->kind, MethodReply::Kind::Success);
    EXPECT_TRUE(reply->result.isNull());
}

namespace {

class UploadMessageTest : public ::testing::Test {
protected:
    void TearDown() override {
        solvane::setNoticeSink(nullptr);
        setUploadMessageDurationsForTests(milliseconds::zero(), milliseconds::zero());
        FlutterFlowTheme::setAmbientBrightness(Brightness::light);
    }
};

} // namespace

TEST_F(UploadMessageTest, HidesThePreviousNoticeAndPicksDurationAndSpinner) {
    solvane::RecordingNoticeSink sink;
    solvane::setNoticeSink(&sink);
    FlutterFlowTheme::setAmbientBrightness(Brightness::light);
    showUploadMessage(nullptr, QStringLiteral("Uploading file..."), true);
    showUploadMessage(nullptr, QStringLiteral("Success!"));
    FlutterFlowTheme::setAmbientBrightness(Brightness::dark);
    showUploadMessage(nullptr, QStringLiteral("Uploading file..."), true);

    // Every showUploadMessage() call first dismisses the previous notice, so three calls make
    // three dismissals, even the first when nothing was shown.
    EXPECT_EQ(sink.dismissals, 3);
    ASSERT_EQ(sink.notices.size(), 3u);
    // A notice with a spinner lasts 24 hours (86,400,000 ms), while a plain one lasts 4000 ms.
    EXPECT_EQ(sink.notices[0].duration, milliseconds(24 * 60 * 60 * 1000));
    EXPECT_TRUE(sink.notices[0].spinner);
    // The spinner colour stays unset in the light theme, but in the dark theme it is the theme's
    // accent4.
    EXPECT_FALSE(sink.notices[0].spinnerColor.isValid()); // default colour in a light theme
    EXPECT_EQ(sink.notices[1].text, "Success!");
    EXPECT_EQ(sink.notices[1].duration, milliseconds(4000));
    EXPECT_FALSE(sink.notices[1].spinner);
    EXPECT_EQ(sink.notices[2].spinnerColor, FlutterFlowTheme::of(Brightness::dark)->accent4());
}

TEST_F(UploadMessageTest, OverlayKeepsOnlyTheNewestNoticeForItsDuration) {
    QWidget window;
    window.resize(800, 600);
    NoticeOverlay overlay(&window);
    window.show();
    // Shortens the durations to 30 ms for plain notices and 60 ms for spinner notices, which is
    // why the 40 ms wait below falls between the two.
    setUploadMessageDurationsForTests(milliseconds(30), milliseconds(60));
    FlutterFlowTheme::setAmbientBrightness(Brightness::dark);

    showUploadMessage(&window, QStringLiteral("Uploading file..."), true);
    EXPECT_EQ(overlay.currentText(), "Uploading file...");
    EXPECT_TRUE(overlay.showsSpinner());
    EXPECT_EQ(overlay.spinnerColor(), FlutterFlowTheme::of(Brightness::dark)->accent4());

    showUploadMessage(&window, QStringLiteral("Failed to upload file"));
    EXPECT_EQ(overlay.currentText(), "Failed to upload file");
    EXPECT_FALSE(overlay.showsSpinner());
    // The overlay stays inside the window, at its bottom.
    EXPECT_LE(overlay.geometry().bottom(), window.height());
    // The plain failure notice clears itself after its 30 ms, leaving the overlay's text empty.
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlay.currentText().isEmpty(); }, 2000));

    showUploadMessage(&window, QStringLiteral("Uploading file..."), true);
    QTest::qWait(40); // past the plain duration, within the loading one
    EXPECT_TRUE(overlay.showsSpinner());
    // The spinner notice hides the overlay after its 60 ms, and the spinner goes with it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !overlay.isVisible(); }, 2000));
    EXPECT_FALSE(overlay.showsSpinner());
}
