// Attachments of the prompt bar: the file dialog of the attach icon, files dropped from the
// desktop onto the work area, the thumbnails and their close icons, and the size limit.

#include "workspace_fixture.h"

#include "custom_code/widgets/prompt_drop_zone.h"

#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>

using namespace solvane;
using namespace solvane::testing;

namespace {

QByteArray pngBytes() {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class WorkspaceAttachmentsTest : public WorkspaceFixture {
protected:
    QStringList attachedNames() const {
        QStringList names;
        for (const FFUploadedFile& file : page()->model()->uploadedFilePath) {
            names << file.name().value_or(QString());
        }
        return names;
    }
    QStringList thumbnailKinds() const {
        QStringList kinds;
        for (AttachmentThumbnail* thumb : page()->promptBar()->thumbnails()) {
            kinds << thumb->kind();
        }
        return kinds;
    }
    // A drag from the desktop carrying these local files, as the work area receives it.
    void drag(QEvent::Type type, const QStringList& paths) {
        QWidget* area = page()->workArea();
        auto mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& path : paths) {
            urls << QUrl::fromLocalFile(path);
        }
        mime->setUrls(urls);
        const QPoint at = area->rect().center();
        if (type == QEvent::DragEnter) {
            QDragEnterEvent event(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(area, &event);
        } else if (type == QEvent::Drop) {
            QDropEvent event(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(area, &event);
        } else {
            QDragLeaveEvent event;
            QApplication::sendEvent(area, &event);
        }
    }
};

// Picked files arrive under their storage names with their own names kept, after the upload
// notices; cancelling changes nothing; a file over the limit is named and left out unread.
TEST_F(WorkspaceAttachmentsTest, TheDialogAttachesPickedFilesAndRefusesOneThatIsTooLarge) {
    openWorkspace({});
    picked = {writeFile(QStringLiteral("Report.pdf"), "%PDF-1.4"),
              writeFile(QStringLiteral("shot.png"), pngBytes())};
    notices.notices.clear();
    tap(QStringLiteral("Attach files"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page()->model()->uploadedFilePath.size() == 2; }, 5000));
    EXPECT_EQ(attachedNames(), (QStringList{QStringLiteral("1700000000000010_0.pdf"),
                                            QStringLiteral("1700000000000020_1.png")}));
    EXPECT_EQ(page()->model()->uploadedFilePath[0].originalFilename(), QStringLiteral("Report.pdf"));
    EXPECT_EQ(page()->model()->lastUploadBatch, page()->model()->uploadedFilePath);
    EXPECT_EQ(thumbnailKinds(), (QStringList{QStringLiteral("document"), QStringLiteral("image")}));
    EXPECT_TRUE(page()->promptBar()->thumbnails()[1]->hasPicture());
    ASSERT_EQ(notices.notices.size(), 2u);
    EXPECT_EQ(notices.notices[0].text, QStringLiteral("Uploading file..."));
    EXPECT_TRUE(notices.notices[0].spinner);
    EXPECT_EQ(notices.notices[1].text, QStringLiteral("Success!"));

    // Cancelling the dialog leaves everything as it was, also after removing a thumbnail.
    page()->promptBar()->thumbnails()[0]->closeButton()->click();
    ASSERT_EQ(attachedNames(), QStringList{QStringLiteral("1700000000000020_1.png")});
    picked.clear();
    notices.notices.clear();
    tap(QStringLiteral("Attach files"));
    QTest::qWait(50);
    EXPECT_EQ(attachedNames(), QStringList{QStringLiteral("1700000000000020_1.png")});
    EXPECT_TRUE(noticeTexts().isEmpty());

    setMaxAttachmentBytesForTests(1024);
    picked = {writeFile(QStringLiteral("big.bin"), QByteArray(1025, 'x')),
              writeFile(QStringLiteral("ok.txt"), "ok")};
    tap(QStringLiteral("Attach files"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page()->model()->uploadedFilePath.size() == 2; }, 5000));
    EXPECT_EQ(page()->model()->uploadedFilePath[1].originalFilename(), QStringLiteral("ok.txt"));
    EXPECT_TRUE(noticeTexts().contains(attachmentTooLargeText(QStringLiteral("big.bin"))))
        << noticeTexts().join(" | ").toStdString();
    EXPECT_TRUE(attachmentTooLargeText(QStringLiteral("big.bin")).contains(QStringLiteral("big.bin")));
}

// The close icon of one of two equal attachments removes only one of them.
TEST_F(WorkspaceAttachmentsTest, ClosingOneOfTwoEqualAttachmentsRemovesOnlyOne) {
    openWorkspace({});
    const FFUploadedFile file(QStringLiteral("same.txt"), QByteArray("same"));
    const FFUploadedFile other(QStringLiteral("other.txt"), QByteArray("other"));
    page()->model()->uploadedFilePath = {file, other, file};
    tap(QStringLiteral("New Session")); // any action of the page redraws it
    ASSERT_EQ(page()->promptBar()->thumbnails().size(), 3);
    page()->promptBar()->thumbnails()[2]->closeButton()->click();
    EXPECT_EQ(page()->model()->uploadedFilePath, (QList<FFUploadedFile>{other, file}));
    EXPECT_EQ(page()->promptBar()->thumbnails().size(), 2);
}

// A drag of files shows the green frame until it leaves; a drop attaches what can be read
// under the name after the last separator, skips empty and unreadable items silently, and
// names a file that is too large.
TEST_F(WorkspaceAttachmentsTest, DroppedFilesAttachUnderTheirNamesAndTheFrameFollowsTheDrag) {
    openWorkspace({});
    PromptDropZone* zone = page()->dropZone();
    EXPECT_FALSE(promptField()->acceptDrops()) << "a file dropped on the field is an attachment, not text";
    EXPECT_EQ(zone->geometry(), page()->workArea()->rect());
    EXPECT_TRUE(zone->testAttribute(Qt::WA_TransparentForMouseEvents));

    const QString report = writeFile(QStringLiteral("C:\\Users\\me\\Report.PDF"), "%PDF-1.4");
    const QString photo = writeFile(QStringLiteral("photo.JPG"), pngBytes());
    const QString empty = writeFile(QStringLiteral("empty.txt"), QByteArray());
    setMaxAttachmentBytesForTests(4096);
    const QString big = writeFile(QStringLiteral("huge.mov"), QByteArray(5000, 'v'));
    const QString folder = files.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));

    drag(QEvent::DragEnter, {report});
    EXPECT_TRUE(zone->hovering());
    EXPECT_TRUE(QTest::qWaitFor([&] { return zone->shownAmount() == 1.0; }, 2000));
    drag(QEvent::DragLeave, {});
    EXPECT_FALSE(zone->hovering());
    EXPECT_TRUE(QTest::qWaitFor([&] { return zone->shownAmount() == 0.0; }, 2000));

    notices.notices.clear();
    drag(QEvent::DragEnter, {empty});
    drag(QEvent::Drop, {empty, folder});
    EXPECT_FALSE(zone->hovering());
    QTest::qWait(100);
    EXPECT_TRUE(page()->model()->uploadedFilePath.isEmpty());
    EXPECT_TRUE(noticeTexts().isEmpty());

    drag(QEvent::DragEnter, {report, photo, big});
    drag(QEvent::Drop, {report, photo, big});
    ASSERT_TRUE(QTest::qWaitFor([&] { return page()->model()->uploadedFilePath.size() == 2; }, 5000));
    EXPECT_EQ(attachedNames(), (QStringList{QStringLiteral("Report.PDF"), QStringLiteral("photo.JPG")}));
    EXPECT_EQ(page()->model()->uploadedFilePath[0].originalFilename(), QStringLiteral("Report.PDF"));
    EXPECT_EQ(thumbnailKinds(), (QStringList{QStringLiteral("document"), QStringLiteral("image")}));
    EXPECT_TRUE(page()->promptBar()->thumbnails()[1]->hasPicture());
    EXPECT_EQ(noticeTexts(), QStringList{attachmentTooLargeText(QStringLiteral("huge.mov"))});

    // A drag that carries no files is not for the zone.
    auto mime = std::make_unique<QMimeData>();
    mime->setText(QStringLiteral("just text"));
    QDragEnterEvent textDrag(QPoint(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page()->workArea(), &textDrag);
    EXPECT_FALSE(zone->hovering());
}

// The limit is checked before a file is read: a file over it is never read whole.
TEST(AttachmentReadTest, AFileOverTheLimitIsRefusedWithoutBeingRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'z'));
    file.close();
    struct Case {
        qint64 limit;
        AttachmentRead::Outcome outcome;
        qsizetype bytes;
    };
    const Case cases[] = {
        {2048, AttachmentRead::Outcome::read, 2048},
        {2047, AttachmentRead::Outcome::tooLarge, 0},
        {1, AttachmentRead::Outcome::tooLarge, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        const AttachmentRead read = readAttachmentFile(path, c.limit);
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.bytes.size(), c.bytes);
    }
    EXPECT_EQ(readAttachmentFile(dir.path(), 1 << 20).outcome, AttachmentRead::Outcome::unreadable);
    EXPECT_EQ(readAttachmentFile(dir.filePath(QStringLiteral("missing")), 1 << 20).outcome,
              AttachmentRead::Outcome::unreadable);
    EXPECT_EQ(fileNameAfterSeparators(QStringLiteral("C:\\Users\\me\\a/b.txt")), QStringLiteral("b.txt"));
    EXPECT_EQ(fileNameAfterSeparators(QStringLiteral("/x/y\\z.png")), QStringLiteral("z.png"));
}

} // namespace
