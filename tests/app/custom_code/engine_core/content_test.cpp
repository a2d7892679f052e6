/*
 * Tests buildUserContent, which turns a prompt and a newline-separated list of file paths into
 * chat message content, along with the helpers splitPaths, extOf and fileNameOf. When the only
 * readable attachments are UTF-8 text files such as .txt or .JSON, the result stays a plain
 * string: the prompt, with each file appended as a fenced block. Any other readable file turns the
 * result into an array. That array holds one text part for the prompt, then one part per file in
 * path order, chosen by extension and carrying Base64 data. The fixture writes files into a
 * temporary directory and runs the coroutine to completion before checking.
 */
#include "custom_code/actions/request_content.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

namespace {

class Content : public ::testing::Test {
protected:
    // Writes the bytes under the temporary directory and returns the full path. A failed open is
    // recorded as a test failure, but the path is still returned.
    QString put(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // QCoro::waitFor drives the coroutine to its end, so each test can compare the finished JSON
    // synchronously.
    ordered_json build(const QString& prompt, const QString& paths) {
        return QCoro::waitFor(buildUserContent(prompt, paths));
    }
    // Each test gets a fresh, empty directory, which is removed when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST(ContentHelpers, PathsAndExtensions) {
    // Each line is trimmed, and lines left blank are dropped, including one holding only "\r".
    // Here five raw lines give two paths.
    EXPECT_EQ(splitPaths("  /a/x.txt \n\n \r\n/b/y.png\n"), QStringList({"/a/x.txt", "/b/y.png"}));
    // The extension comes back lower-cased, so "JSON" compares as "json". A name without a dot
    // gives an empty extension.
    EXPECT_EQ(extOf("/a/Report.JSON"), "json");
    EXPECT_EQ(extOf("/a/noext"), "");
    // Both backslash and slash separators are honoured, and so are spaces inside folder names.
    EXPECT_EQ(fileNameOf("C:\\media\\1\\solvane_images\\photo.jpg"), "photo.jpg");
    EXPECT_EQ(fileNameOf("/home/u/SOLVANE Media/1/solvane_documents/a.pdf"), "a.pdf");
}

TEST_F(Content, PromptWithoutAttachmentsStaysAsTyped) {
    // The leading spaces and the trailing newline must survive, so the prompt is never trimmed.
    const QString prompt = QString::fromUtf8("  اكتب ملخصاً\n");
    EXPECT_EQ(build(prompt, ""), prompt.toStdString());
    EXPECT_EQ(build(prompt, " \n "), prompt.toStdString());
    // A path that does not exist is dropped, so the content stays the bare prompt string.
    EXPECT_EQ(build(prompt, dir.filePath("missing.png")), prompt.toStdString());
}

TEST_F(Content, TextFilesAreWrittenIntoThePrompt) {
    const QString notes = put("notes.txt", QString::fromUtf8("سطر أول\nline two").toUtf8());
    const QString report = put("report.JSON", "{\"a\":1}");
    // Blank lines and spaces around the paths are tolerated, and the two files keep their listed
    // order.
    const ordered_json content = build("Summarise", "\n " + notes + " \n\n" + report + "\n");
    ASSERT_TRUE(content.is_string());
    // Each text file follows a blank line, under an 'Attached file "name":' header with the name
    // in its original case. Its contents sit between ``` fences.
    EXPECT_EQ(QString::fromStdString(content.get<std::string>()),
              QString::fromUtf8("Summarise\n\nAttached file \"notes.txt\":\n```\nسطر أول\nline two\n```"
                                "\n\nAttached file \"report.JSON\":\n```\n{\"a\":1}\n```"));
}

TEST_F(Content, OtherFilesBecomePartsAfterTheText) {
    struct P {
        const char* file;
        ordered_json part; // with "DATA" standing for the Base64 of "xyz"
    };
    const std::string data = QByteArray("xyz").toBase64().toStdString();
    // The MIME type comes from the extension, matched case-insensitively (WEBP). Audio is sent as
    // raw Base64 with a format field rather than as a data URL. An unknown or missing extension
    // falls back to an octet-stream file part that carries the file name.
    const std::vector<P> cases = {
        {"photo.jpg", {{"type", "image_url"}, {"image_url", {{"url", "data:image/jpeg;base64," + data}}}}},
        {"pic.WEBP", {{"type", "image_url"}, {"image_url", {{"url", "data:image/webp;base64," + data}}}}},
        {"voice.wav", {{"type", "input_audio"}, {"input_audio", {{"data", data}, {"format", "wav"}}}}},
        {"clip.mov",
         {{"type", "video_url"}, {"video_url", {{"url", "data:video/quicktime;base64," + data}}}}},
        {"clip.mpg", {{"type", "video_url"}, {"video_url", {{"url", "data:video/mpeg;base64," + data}}}}},
        {"doc.pdf",
         {{"type", "file"},
          {"file", {{"filename", "doc.pdf"}, {"file_data", "data:application/pdf;base64," + data}}}}},
        {"noext",
         {{"type", "file"},
          {"file", {{"filename", "noext"}, {"file_data", "data:application/octet-stream;base64," + data}}}}},
    };
    QString paths;
    ordered_json expected = ordered_json::array();
    expected.push_back({{"type", "text"}, {"text", "Look"}});
    for (const P& c : cases) {
        // Each file is written twice to the same path with the same bytes. One copy feeds the
        // combined list, the other the single-file check.
        paths += put(c.file, "xyz") + "\n";
        expected.push_back(c.part);
        const ordered_json one = build("Look", put(c.file, "xyz"));
        ASSERT_TRUE(one.is_array()) << c.file;
        ASSERT_EQ(one.size(), 2u);
        EXPECT_EQ(one[1], c.part) << c.file;
        // Comparing the serialized text also checks that the keys appear in the expected order.
        EXPECT_EQ(one[1].dump(), c.part.dump()) << "key order of " << c.file;
    }
    // All files in one list give a single array: one leading text part, then one part per file in
    // list order.
    EXPECT_EQ(build("Look", paths), expected);
}

TEST_F(Content, TextFileThatIsNotUtf8GoesAsBytes) {
    // The lone high bytes make this invalid UTF-8. The length is given explicitly so that
    // construction does not stop early.
    const QByteArray latin1("caf\xe9 cr\xe8me", 10);
    const QString path = put("menu.txt", latin1);
    const ordered_json content = build("Read", path);
    ASSERT_TRUE(content.is_array());
    ASSERT_EQ(content.size(), 2u);
    EXPECT_EQ(content[0]["text"], "Read");
    // Even with a .txt name, bytes that are not UTF-8 go as an octet-stream file part instead of
    // being inlined into the prompt.
    EXPECT_EQ(content[1]["file"]["filename"], "menu.txt");
    EXPECT_EQ(content[1]["file"]["file_data"],
              "data:application/octet-stream;base64," + latin1.toBase64().toStdString());
}

} // namespace
