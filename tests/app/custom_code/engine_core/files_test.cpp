/*
 * Tests how attachments and model output are stored on disk and how markdown tables in an answer
 * become CSV files. The storage side covers per-chat media folders chosen by file kind, returned
 * images and audio, audio sniffing, WAV wrapping and lenient Base64. The fixture redirects the
 * documents folder to a temporary directory and fixes the media clock before any saver runs, then
 * clears both afterwards. Several table tests check single-pass scanners against their
 * regular-expression definitions, on fixed and random inputs. The table tests then check CSV
 * escaping, name cleaning, numbering of repeated names and size limits.
 */
#include "custom_code/actions/solvane_media.h"
#include "custom_code/actions/table_files.h"
#include "custom_code/actions/uploaded_files.h"

#include "engine_fixture.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/text_util.h"

#include <QRandomGenerator>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// An unreadable file yields "<missing>" rather than empty bytes, so an absent file can never pass
// for an empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class Files : public ::testing::Test {
protected:
    // Every saver resolves its root from the overridden documents folder, so all output lands in
    // the temporary directory. The fixed clock makes generated attachment names predictable.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        solvane::KnownFolders::setDocumentsOverride(dir.path());
        setMediaClockForTests([] { return qint64(1700000000123); });
    }
    // Both settings live outside the fixture, so they are cleared here to keep them out of later
    // tests.
    void TearDown() override {
        solvane::KnownFolders::setDocumentsOverride(QString());
        setMediaClockForTests(nullptr);
    }
    // Builds the expected path below the media root that the savers create inside the documents
    // folder.
    QString media(const QString& rest) const { return dir.path() + "/SOLVANE Media/" + rest; }
    QTemporaryDir dir;
};

TEST_F(Files, AttachmentsKeepTheirNamesWithoutOverwriting) {
    // Covers a duplicate name (also with padding spaces), an upper-case extension, no extension, a
    // blank name, empty content, traversal and Windows paths, a bare "..", and audio and video
    // extensions.
    const QList<MediaFile> first = {
        {"photo.png", "p1"}, {" photo.png ", "p2"}, {"Scan.PNG", "s"},         {"notes", "n"},
        {"  ", "blank"},     {"empty.pdf", ""},     {"../../escape.pdf", "e"}, {"C:\\Users\\me\\cv.pdf", "c"},
        {"..", "dots"},      {"song.flac", "f"},    {"talk.ogg", "o"},         {"clip.mpg", "v"}};
    const QString written = saveFilesToSolvaneMediaNow(first, 42);
    // There are twelve inputs but only eleven paths, because the empty-content file is skipped. A
    // blank name becomes attachment_ plus the clock value. Directory parts are stripped, ".."
    // becomes "__", the second photo.png gets " (2)", and .ogg goes to documents while .flac goes
    // to audio.
    const QStringList expected = {media("42/solvane_images/photo.png"),
                                  media("42/solvane_images/photo (2).png"),
                                  media("42/solvane_images/Scan.PNG"),
                                  media("42/solvane_documents/notes"),
                                  media("42/solvane_documents/attachment_1700000000123"),
                                  media("42/solvane_documents/escape.pdf"),
                                  media("42/solvane_documents/cv.pdf"),
                                  media("42/solvane_documents/__"),
                                  media("42/solvane_audio/song.flac"),
                                  media("42/solvane_documents/talk.ogg"),
                                  media("42/solvane_video/clip.mpg")};
    EXPECT_EQ(written.split('\n'), expected);
    // The second photo.png holds its own bytes, so the first one was not overwritten.
    EXPECT_EQ(readAll(expected[1]), "p2");
    // The traversal name was written inside the chat folder, with its own content.
    EXPECT_EQ(readAll(expected[5]), "e");
    // The same name sent again later in the same chat gets the next number.
    EXPECT_EQ(saveFilesToSolvaneMediaNow({{"photo.png", "p3"}}, 42),
              media("42/solvane_images/photo (3).png"));
    // When every file is empty, nothing is written and no path is returned.
    EXPECT_EQ(saveFilesToSolvaneMediaNow({{"x.png", ""}}, 42), "");
}

TEST_F(Files, NoMediaFolderGivesNothing) {
    // A plain file takes the place of each root folder (the media root and the table root), so
    // neither folder can be created.
    for (const char* folder : {"SOLVANE Media", "SOLVANE files"}) {
        QFile blocker(dir.filePath(folder));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    }
    solvane::LogCapture log;
    // Each saver reports failure the same way: an empty path or no value, with a log line where
    // one is expected.
    EXPECT_EQ(saveFilesToSolvaneMediaNow({{"a.png", "x"}}, 1), "");
    EXPECT_TRUE(log.contains("saveFilesToSolvaneMedia: no media folder: "));
    EXPECT_FALSE(QCoro::waitFor(saveReturnedImage("data:image/png;base64,eHl6", 1, 2, "m/x")).has_value());
    EXPECT_EQ(QCoro::waitFor(saveGeneratedTableFile("| a |\n|---|\n| 1 |", "M", "Prompt 1")), "");
    EXPECT_TRUE(log.contains("saveGeneratedTableFile failed: "));
}

TEST(MediaKinds, FileTypesAndFolders) {
    // The kind and the folder are decided separately. ogg and aac are audio but go to documents,
    // mkv is video but goes to documents, mpeg counts as a document but goes to video, and ".png"
    // is an image yet lands in documents.
    const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
        {"a.JPG", "image", "solvane_images"},    {"b.ogg", "audio", "solvane_documents"},
        {"c.aac", "audio", "solvane_documents"}, {"d.mkv", "video", "solvane_documents"},
        {"e.mpeg", "document", "solvane_video"}, {"f.m4a", "audio", "solvane_audio"},
        {"g", "document", "solvane_documents"},  {".png", "image", "solvane_documents"},
    };
    for (const auto& [name, type, folder] : cases) {
        EXPECT_EQ(fileTypeOfName(name), type) << name;
        EXPECT_EQ(mediaSubfolderFor(name), folder) << name;
    }
}

TEST_F(Files, UploadedFilesOfTheWorkspace) {
    const FFUploadedFile photo(QString("Photo.JPEG"), QByteArray("jpg"));
    const FFUploadedFile clip(QString("clip.mkv"), QByteArray("mkv"));
    const FFUploadedFile unnamed(std::nullopt, QByteArray("doc"));
    // The kind comes from the name alone, and a file without a name is a document.
    EXPECT_EQ(getFileType(photo), "image");
    EXPECT_EQ(getFileType(clip), "video");
    EXPECT_EQ(getFileType(unnamed), "document");
    // Lists are simply concatenated, so duplicates are kept.
    EXPECT_EQ(combineUploadedFiles({}, {photo, clip}), (QList<FFUploadedFile>{photo, clip}));
    EXPECT_EQ(combineUploadedFiles({photo}, {photo}), (QList<FFUploadedFile>{photo, photo}));
    // The unnamed file gets the clock-based attachment name, and the mkv goes to documents,
    // matching the mapping above.
    const QString written =
        QCoro::waitFor(saveFilesToSolvaneMedia(QList<FFUploadedFile>{photo, clip, unnamed}, 8));
    EXPECT_EQ(written.split('\n'),
              QStringList({media("8/solvane_images/Photo.JPEG"), media("8/solvane_documents/clip.mkv"),
                           media("8/solvane_documents/attachment_1700000000123")}));
}

TEST(MediaKinds, AudioKindTellsPcmFromMp3) {
    // A real MPEG-1 layer III frame header (128 kbit/s, 44.1 kHz): 417 bytes per frame.
    QByteArray mp3Frame(417, '\0');
    mp3Frame[0] = char(0xFF);
    mp3Frame[1] = char(0xFB);
    mp3Frame[2] = char(0x90);
    mp3Frame[3] = char(0x64);
    // Two whole frames back to back, so each sync is followed by another at the frame length.
    const QByteArray twoFrames = mp3Frame + mp3Frame;
    // Quiet PCM: samples of -1 and -13 (FF FF, F3 FF) look like frame sync bytes.
    QByteArray quiet;
    // The 500 alternating samples give 1000 bytes, with sync-like pairs throughout.
    for (int i = 0; i < 500; ++i) {
        quiet.append(i % 2 ? "\xF3\xFF" : "\xFF\xFF", 2);
    }
    QByteArray syncLike("\xFF\xF3\x12\x00", 4); // a plausible header, but no next frame
    syncLike.append(QByteArray(600, '\x01'));
    // Only a RIFF/WAVE start, an ID3 tag, or frames that check out give a named kind; everything
    // else is reported as pcm. A single full frame ending exactly at the data end counts as mp3,
    // but a header with no frame after it does not.
    const std::vector<std::pair<QByteArray, const char*>> cases = {{QByteArray("RIFF....WAVE"), "wav"},
                                                                   {QByteArray("ID3\x04"), "mp3"},
                                                                   {twoFrames, "mp3"},
                                                                   {mp3Frame, "mp3"},
                                                                   {quiet, "pcm"},
                                                                   {syncLike, "pcm"},
                                                                   {QByteArray("\xFF\xFB", 2), "pcm"},
                                                                   {QByteArray("\x01\x02\x03"), "pcm"}};
    for (const auto& [bytes, kind] : cases) {
        // The failure message shows the first four bytes in hex to identify the case.
        EXPECT_EQ(audioKind(bytes), kind) << bytes.left(4).toHex().toStdString();
    }
}

TEST(MediaKinds, WavHeaderHoldsTheTrueCount) {
    // An odd byte count shows that the data is not padded or cut.
    const QByteArray pcm("\x01\x02\x03", 3);
    const QByteArray wav = wrapPcm16AsWav(pcm);
    // The 44 header bytes plus the 3 PCM bytes give 47. The header is compared byte for byte, and
    // the data follows unchanged.
    ASSERT_EQ(wav.size(), 47);
    EXPECT_EQ(wav.left(44).toHex(), QByteArray("52494646"
                                               "27000000"
                                               "57415645"
                                               "666d7420"
                                               "10000000"
                                               "0100"
                                               "0100"
                                               "c05d0000"
                                               "80bb0000"
                                               "0200"
                                               "1000"
                                               "64617461"
                                               "03000000"));
    EXPECT_EQ(wav.mid(44), pcm);
}

TEST_F(Files, ReturnedPicturesAndAudio) {
    // The file is saved with a .png name even though the data URL says jpeg. The name is built
    // from gen_, the second number and the model id, with the slash replaced by an underscore.
    const auto png =
        QCoro::waitFor(saveReturnedImage("data:image/jpeg;base64,eHl6", 3, 9, "google/gemini-image"));
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(*png, media("3/solvane_images/gen_9_google_gemini-image.png"));
    EXPECT_EQ(readAll(*png), "xyz");
    // Data that does not decode, or a URL without a comma, yields no file.
    EXPECT_FALSE(QCoro::waitFor(saveReturnedImage("data:image/png;base64,***", 3, 9, "m")).has_value());
    EXPECT_FALSE(QCoro::waitFor(saveReturnedImage("no comma", 3, 9, "m")).has_value());
    // A model id full of separators and dots still cannot move the file out of the chat's image
    // folder. Only the folder is checked here.
    const auto odd = QCoro::waitFor(saveReturnedImage("data:x/y;base64,eHl6", 3, 9, "..\\../evil"));
    ASSERT_TRUE(odd.has_value());
    EXPECT_EQ(QFileInfo(*odd).absolutePath(), media("3/solvane_images"));

    // Base64 in the URL-safe alphabet, percent-escaped, without padding.
    const QByteArray pcm("\x10\x00\x20\x00\x30", 5);
    const QString b64 =
        QString::fromLatin1(pcm.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // A wav data URL holding bare PCM is wrapped in a WAV header before it is saved, so the file
    // equals wrapPcm16AsWav of the decoded bytes.
    const auto wav =
        QCoro::waitFor(saveReturnedAudio("data:audio/wav;base64," + b64, 3, 9, "openai/gpt-4o-audio"));
    ASSERT_TRUE(wav.has_value());
    EXPECT_EQ(*wav, media("3/solvane_audio/gen_9_openai_gpt-4o-audio.wav"));
    EXPECT_EQ(readAll(*wav), wrapPcm16AsWav(pcm));
    // Percent escapes are decoded first ("%36" is "6", leaving "eHl6", the Base64 of "xyz"). A
    // space, or a length that leaves a single dangling character, is rejected.
    EXPECT_EQ(decodeLenientBase64("eHl%36"), QByteArray("xyz"));
    EXPECT_FALSE(decodeLenientBase64("eH l6").has_value());
    EXPECT_FALSE(decodeLenientBase64("eHl6e").has_value());
    const auto mp3 =
        QCoro::waitFor(saveReturnedAudioBytes(QByteArray("ID3\x04rest"), 3, 9, "openai/gpt-4o-audio"));
    EXPECT_EQ(mp3.value_or(""), media("3/solvane_audio/gen_9_openai_gpt-4o-audio.mp3"));
    EXPECT_FALSE(QCoro::waitFor(saveReturnedAudioBytes(QByteArray(), 3, 9, "m")).has_value());
}

TEST(Tables, CellsRowsAndNames) {
    // Outer bars and surrounding spaces are dropped, and an escaped bar stays as a plain bar.
    // Links keep only their text, and bold, italic and code marks go. Underscores inside a word,
    // as in snake_case, stay.
    EXPECT_EQ(
        splitRow(R"( | a \| b | **bold** | [link](http://x) | _it_ and *it* | `code` | snake_case |  )"),
        QStringList({"a | b", "bold", "link", "it and it", "code", "snake_case"}));
    // A line without bars is one cell.
    EXPECT_EQ(splitRow("no bars"), QStringList({"no bars"}));
    // Commas, quotes and newlines cause quoting, with inner quotes doubled. A leading =, + or @
    // gets an apostrophe, and so does "-" unless the cell reads as a number or is only dashes. In
    // "-x, y" the apostrophe goes inside the quotes.
    const std::vector<std::pair<QString, QString>> csv = {{"plain", "plain"},
                                                          {"a,b", "\"a,b\""},
                                                          {"say \"hi\"", "\"say \"\"hi\"\"\""},
                                                          {"=SUM(A1:A3)", "'=SUM(A1:A3)"},
                                                          {"+1 555", "'+1 555"},
                                                          {"@cmd", "'@cmd"},
                                                          {"-12.5", "-12.5"},
                                                          {"+3%", "+3%"},
                                                          {"-1,234.50", "\"-1,234.50\""},
                                                          {"-", "-"},
                                                          {"---", "---"},
                                                          {"-x, y", "\"'-x, y\""},
                                                          {"line\nbreak", "\"line\nbreak\""}};
    for (const auto& [cell, field] : csv) {
        EXPECT_EQ(csvEscape(cell), field) << cell.toStdString();
    }
    // Runs of whitespace become one space, and each character outside the kept set becomes "_".
    // That includes each UTF-16 unit of the emoji, hence two underscores. A blank name becomes
    // "Table", and the device name CON is prefixed with "_".
    const std::vector<std::pair<QString, QString>> names = {
        {"Sales  by\tregion", "Sales by region"},
        {QString::fromUtf8("المبيعات 2025"), "________ 2025"},
        {"!!!", "___"},
        {"  ", "Table"},
        {"../etc/passwd", "___etc_passwd"},
        {"CON", "_CON"},
        {QString::fromUtf8("😀 x"), "__ x"}};
    for (const auto& [text, name] : names) {
        EXPECT_EQ(safeName(text), name) << text.toStdString();
    }
    // The second argument caps the length: 100 a's plus " b" are cut to the first 80 characters,
    // all a's.
    EXPECT_EQ(safeName(QString(100, 'a') + " b", 80), QString(80, 'a'));
}

// The cell steps are single passes; they must give exactly what replacing every match of the
// markdown patterns gives, on tricky and on random cells.
TEST(Tables, CellStepsMatchTheirPatterns) {
    // Reference result: every non-overlapping match of the pattern replaced.
    const auto viaRegex = [](const QString& text, const char* pattern, const QString& with) {
        return QString(text).replace(solvane::ecma(QString::fromLatin1(pattern)), with);
    };
    // Hand-picked shapes, followed by 3000 random strings of up to 11 characters from a
    // markup-heavy alphabet. The fixed seed makes any failure reproducible.
    QStringList samples = {"[a](b)",  "[a]b(c)",   "[[x](y)",  "[a](b",   "](x)[y](z)", "***x***",
                           "__a__b",  "_a_b",      "a_b_",     "*a* *b*", "**",         "_*x*_",
                           "x*_y_*z", "[_a_](**)", "[a]](b))", "*a|b*",   "__*",        "a [b] (c)"};
    const QString alphabet = "*_[]()ab |";
    QRandomGenerator rng(42);
    for (int n = 0; n < 3000; ++n) {
        QString s;
        const int len = rng.bounded(12);
        for (int k = 0; k < len; ++k) {
            s += alphabet.at(rng.bounded(int(alphabet.size())));
        }
        samples.append(s);
    }
    for (const QString& s : samples) {
        EXPECT_EQ(replaceLinks(s), viaRegex(s, R"(\[([^\]]*)\]\([^)]*\))", "\\1")) << s.toStdString();
        EXPECT_EQ(removeBoldMarks(s), viaRegex(s, R"(\*\*|__)", "")) << s.toStdString();
        EXPECT_EQ(replaceItalics(s), viaRegex(s, R"((?<!\w)[*_]([^*_]+)[*_](?!\w))", "\\1"))
            << s.toStdString();
    }
}

// Cells and rows built from the pieces links are made of, nested, unbalanced, escaped, next to
// other markup and to letters of every width (composed and decomposed accents, Arabic, a
// character outside the basic plane), plus long runs of the shapes that once made the reading
// go back over the rest of the cell again and again.
QStringList generatedCells(int count, quint32 seed) {
    // Building blocks for cells: brackets, partial and nested links, escapes, bars, markup, and
    // characters of different UTF-16 widths.
    const QStringList pieces = {"[",          "]",    "(",        ")",         "[a](b)",  "[](",
                                "](",         "[a](", "[[x](y)]", "[x[y](z)]", "\\[",     "\\]",
                                "\\|",        "|",    "a",        " ",         "**",      "_i_",
                                "`c`",        "*",    "_",        "\u00e9",    "e\u0301", "\u0628\u064a",
                                "\U0001F600", "(()",  "[]]"};
    QRandomGenerator rng(seed);
    QStringList cells;
    for (int n = 0; n < count; ++n) {
        QString cell;
        const int len = rng.bounded(40);
        for (int k = 0; k < len; ++k) {
            cell += pieces.at(rng.bounded(int(pieces.size())));
        }
        cells.append(cell);
    }
    // Each unit is repeated 3000 times, then wrapped in a bracket pair, then split around one real
    // link, giving the long cells that stress the link reading.
    for (const char* unit : {"[a](", "[", "[a]", "](", "[a](b", "[(", "[x](y)(", "[]("}) {
        cells.append(QString(unit).repeated(3000));
        cells.append("[" + QString(unit).repeated(1500) + ")");
        cells.append(QString(unit).repeated(1500) + "](z)" + QString(unit).repeated(1500));
    }
    return cells;
}

// The link pattern "\[([^\]]*)\]\([^)]*\)" read the plain way, position by position: an
// opening bracket, its text up to the first "]", a "(" right after it and the target up to the
// first ")"; a match is replaced by its text and the reading goes on behind it.
QString linksReadPlainly(const QString& t) {
    // Reads left to right. At a "[", it looks for the first "]", then a "(" directly after it,
    // then the first ")". If all are found, it emits the bracket text and jumps past the ")".
    // Otherwise it emits only the "[" and moves one step, so a later "[" can still start a link.
    // Example: "[[x](y)" finds "]" at index 3 and ")" at index 6, and outputs "[x".
    QString out;
    qsizetype i = 0;
    while (i < t.size()) {
        if (t.at(i) == '[') {
            qsizetype close = i + 1;
            while (close < t.size() && t.at(close) != ']') {
                ++close;
            }
            if (close + 1 < t.size() && t.at(close + 1) == '(') {
                qsizetype end = close + 2;
                while (end < t.size() && t.at(end) != ')') {
                    ++end;
                }
                if (end < t.size()) {
                    out += t.mid(i + 1, close - i - 1);
                    i = end + 1;
                    continue;
                }
            }
        }
        out += t.at(i);
        ++i;
    }
    return out;
}

TEST(Tables, LinkReplacementMatchesAPlainReading) {
    // The regular expression is applied only to cells under 300 characters. Long generated cells
    // are checked against the plain reading alone.
    const QRegularExpression link = solvane::ecma(R"(\[([^\]]*)\]\([^)]*\))");
    for (const QString& cell : generatedCells(4000, 1109)) {
        const QString expected = linksReadPlainly(cell);
        EXPECT_EQ(replaceLinks(cell), expected) << cell.left(200).toStdString();
        if (cell.size() < 300) {
            EXPECT_EQ(QString(cell).replace(link, "\\1"), expected) << cell.toStdString();
        }
    }
}

// A row is split at its bars (not at escaped ones, which stay in the cell as plain bars), the
// blank piece before the first and after the last bar dropped, and every cell trimmed and
// cleaned of links, bold, italic and code marks in that order.
TEST(Tables, RowsSplitAndCleanAsTheirPatternsSay) {
    const auto viaRegex = [](QString text, const char* pattern, const QString& with) {
        return text.replace(solvane::ecma(QString::fromLatin1(pattern)), with);
    };
    // Cleaning steps in the order splitRow applies them: links, bold, italics, then backticks.
    const auto cleaned = [&](const QString& cell) {
        QString t = viaRegex(cell, R"(\[([^\]]*)\]\([^)]*\))", "\\1");
        t = viaRegex(t, R"(\*\*|__)", "");
        t = viaRegex(t, R"((?<!\w)[*_]([^*_]+)[*_](?!\w))", "\\1");
        return t.remove('`');
    };
    const QStringList cells = generatedCells(1500, 2207);
    // Each group of three cells forms one row. Groups with a long first cell are skipped to keep
    // the regular expressions fast.
    for (qsizetype k = 0; k + 2 < cells.size(); k += 3) {
        if (cells.at(k).size() > 300) {
            continue;
        }
        const QString row = cells.at(k) + " | " + cells.at(k + 1) + "|" + cells.at(k + 2);
        // Escaped bars are swapped for a NUL before splitting and restored afterwards. The
        // generated cells hold no NUL, so the swap cannot collide.
        QStringList pieces = QString(row).replace("\\|", QString(QChar(0))).split('|');
        if (!pieces.isEmpty() && solvane::trimWs(pieces.first()).isEmpty()) {
            pieces.removeFirst();
        }
        if (!pieces.isEmpty() && solvane::trimWs(pieces.last()).isEmpty()) {
            pieces.removeLast();
        }
        QStringList expected;
        for (QString piece : pieces) {
            expected.append(cleaned(solvane::trimWs(piece.replace(QChar(0), '|'))));
        }
        EXPECT_EQ(splitRow(row), expected) << row.toStdString();
    }
}

TEST(Tables, FindingTables) {
    // "Intro | not a table" has no separator under it. The Sales table drops East's extra cell and
    // fills West's missing one. "| H2 | X |" plus a separator starts a new, untitled table. The
    // fenced table is skipped, the bold line titles a header-only table, and the last table's
    // heading is too far above to count.
    const QString answer = "Intro | not a table\n"
                           "## Sales\n"
                           "| Region | Total |\n"
                           "|:---|---:|\n"
                           "| East | 1 | extra |\n"
                           "| West |\n"
                           "| H2 | X |\n"
                           "|---|---|\n"
                           "| r | s |\n"
                           "\n"
                           "```\n"
                           "| in | fence |\n"
                           "|---|---|\n"
                           "```\n"
                           "**Bold title**:\n"
                           "\n"
                           "| only | header |\n"
                           "|---|---|\n"
                           "para\n"
                           "# Far heading\n"
                           "text between\n"
                           "| c |\n"
                           "| - |\n";
    const auto pending = pendingTableFiles(answer);
    ASSERT_EQ(pending.size(), 4);
    const QString bom(QChar(0xFEFF));
    // Untitled tables are numbered by their position among all found tables, hence "Table 2" and
    // "Table 4". Every CSV starts with a byte order mark.
    EXPECT_EQ(pending[0].title, "Sales");
    EXPECT_EQ(pending[0].csv, bom + "Region,Total\nEast,1\nWest,\n");
    EXPECT_EQ(pending[1].title, "Table 2");
    EXPECT_EQ(pending[1].csv, bom + "H2,X\nr,s\n");
    EXPECT_EQ(pending[2].title, "Bold title");
    EXPECT_EQ(pending[2].csv, bom + "only,header\n");
    EXPECT_EQ(pending[3].title, "Table 4");
    // A separator line with no header line above it gives no table.
    EXPECT_TRUE(pendingTableFiles("no tables here\n|---|").isEmpty());
}

// The formula guard looks at the cell as it is finally written: cleaning can leave a tab or
// a carriage return in front of "=" (backticks keep it from the trim), and those start a
// formula in spreadsheets too.
TEST(Tables, FormulaGuardJudgesTheCellAsWritten) {
    // Trimming happens before the backticks are removed, so the tab, the carriage return and the
    // space inside the backticks survive. "\t-5" is guarded because the number exemption looks at
    // the cell as written. " =x" is not guarded.
    const QString answer =
        "| a | b | c | d |\n|---|---|---|---|\n| `\t=1+2` | `\r@SUM(A1)` | `\t-5` | ` =x` |\n";
    const auto pending = pendingTableFiles(answer);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].csv, QString(QChar(0xFEFF)) + "a,b,c,d\n'\t=1+2,\"'\r@SUM(A1)\",'\t-5, =x\n");
    const std::vector<std::pair<QString, QString>> cells = {
        {"\t=1+2", "'\t=1+2"}, {"\rcmd", "\"'\rcmd\""}, {"\t", "'\t"}, {"x\t=1", "x\t=1"}};
    for (const auto& [cell, field] : cells) {
        EXPECT_EQ(csvEscape(cell), field) << cell.toStdString();
    }
}

// Separator rows and headings are found by single scans; they must agree with the patterns
// "^\s*\|?[\s:\-|]+\|?\s*$" (with a "-") and "^#{1,6}\s+(.*)$" on tricky and random lines.
// The long lines are the shapes on which the patterns themselves backtrack quadratically
// (bench/tables measures them); here only the answers are checked.
TEST(Tables, SeparatorAndHeadingScansMatchTheirPatterns) {
    const QRegularExpression separator = solvane::ecma(R"(^\s*\|?[\s:\-|]+\|?\s*$)");
    const QRegularExpression heading = solvane::ecma(R"(^#{1,6}\s+(.*)$)");
    const QRegularExpression bold = solvane::ecma(R"(^\*\*([^*]+)\*\*:?$)");
    QStringList samples = {"|---|",      "---",      " - ",    "|:--|--:|",  "| - | x |",
                           "-\u00a0-",   "-\u2028-", "",       "# T",        "###### T",
                           "####### T",  "#T",       "# a\rb", "# \r b",     "#\u2028x",
                           "##  \t x  ", "# ",       "**b**:", "# x\u2029y", "- \t: | -"};
    // The alphabet mixes in a carriage return, a line separator and a no-break space, so the scans
    // must agree with the patterns on which of these count as space or line end.
    const QString alphabet = QString::fromUtf8(" \t-:|#x*\r\u2028\u00a0");
    QRandomGenerator rng(7);
    for (int n = 0; n < 4000; ++n) {
        QString s;
        const int len = rng.bounded(10);
        for (int k = 0; k < len; ++k) {
            s += alphabet.at(rng.bounded(int(alphabet.size())));
        }
        samples.append(s);
    }
    samples.append("|-" + QString(3000, ' ') + "x");
    samples.append("# " + QString(3000, ' ') + "a\rb");
    samples.append("|-" + QString(3000, ' ') + "|");
    for (const QString& s : samples) {
        // A line counts as a separator only if it matches the pattern and also contains a "-".
        // Exactly then does a header followed by that line form a table.
        const bool isSeparator = s.contains('-') && separator.match(s).hasMatch();
        EXPECT_EQ(!findAllTables({"| h |", s}).isEmpty(), isSeparator) << s.toStdString();
        // titleAbove reads the trimmed line above the header.
        const QString line = solvane::trimWs(s);
        QString expected;
        // The expected title is the heading text, or else the bold text, cleaned by safeName and
        // capped at 60 characters. A blank line above gives no title.
        if (const auto h = heading.match(line); h.hasMatch()) {
            expected = safeName(h.captured(1), 60);
        } else if (const auto b = bold.match(line); b.hasMatch()) {
            expected = safeName(b.captured(1), 60);
        }
        EXPECT_EQ(titleAbove({s, "| h |"}, 1), solvane::trimWs(s).isEmpty() ? QString() : expected)
            << s.toStdString();
    }
}

TEST_F(Files, TableFilesGoUnderThePromptAndModel) {
    // Two tables share the title "Costs", so the second must be numbered.
    const QString answer = "## Costs\n| a | b |\n|---|---|\n| 1 | 2 |\n\n## Costs\n| c |\n|---|\n| 3 |\n";
    const QString first =
        QCoro::waitFor(saveGeneratedTableFile(answer, "GPT-4o v1.5/beta", "Prompt 14-12-2026 09-05-00"));
    // The prompt text names the folder as given, while the dot and slash in the model string
    // become underscores.
    const QString folder = dir.path() + "/SOLVANE files/Prompt 14-12-2026 09-05-00/GPT-4o v1_5_beta";
    // The returned path is the first file written. Each file starts with the UTF-8 byte order
    // mark.
    EXPECT_EQ(first, folder + "/Costs.csv");
    EXPECT_EQ(readAll(folder + "/Costs.csv"), QByteArray("\xEF\xBB\xBF"
                                                         "a,b\n1,2\n"));
    EXPECT_EQ(readAll(folder + "/Costs (2).csv"), QByteArray("\xEF\xBB\xBF"
                                                             "c\n3\n"));
    // Saved again: both names are taken on disk now.
    EXPECT_EQ(
        QCoro::waitFor(saveGeneratedTableFile(answer, "GPT-4o v1.5/beta", "Prompt 14-12-2026 09-05-00")),
        folder + "/Costs (3).csv");
    EXPECT_TRUE(QFileInfo::exists(folder + "/Costs (4).csv"));
    // A blank model name falls back to "Model". A blank prompt name, or an answer without tables,
    // writes nothing.
    EXPECT_EQ(QCoro::waitFor(saveGeneratedTableFile(answer, "  ", "P")),
              dir.path() + "/SOLVANE files/P/Model/Costs.csv");
    EXPECT_EQ(QCoro::waitFor(saveGeneratedTableFile(answer, "M", "  ")), "");
    EXPECT_EQ(QCoro::waitFor(saveGeneratedTableFile("no table", "M", "P")), "");
}

// Short rows are filled out to the header's width, so a CSV text can grow with the product of a
// table's width and its rows: a table whose CSV would hold more than kTableCellsPerChar cells
// per character of its lines is left out like a file that failed, and the others are written.
TEST_F(Files, TablesFilledOutBeyondTheirSizeAreLeftOut) {
    // Builds a header of the given width, its separator, and the same row repeated the given
    // number of times.
    const auto table = [](int width, int rows, const QString& row) {
        return QString("|h").repeated(width) + "|\n" + QString("|-").repeated(width) + "|\n" +
               (row + "\n").repeated(rows);
    };
    struct Case {
        const char* name;
        QString table;
        bool written;
    };
    // The unwritten cases have rows that are short next to the header, so filling them out
    // multiplies the cell count far beyond the text length. Full rows, a modest width, or no rows
    // keep the cell count close to the text size.
    const std::vector<Case> cases = {
        {"wide header over one-cell rows", table(300, 300, "|b"), false},
        {"wide header over empty-looking rows", table(2000, 40, "| |"), false},
        {"twenty columns over one-cell rows", table(20, 200, "|x"), true},
        {"wide header over full rows", table(300, 30, QString("|b").repeated(300)), true},
        {"wide header without rows", table(3000, 0, ""), true},
    };
    for (const Case& c : cases) {
        solvane::LogCapture log;
        // The big table sits between two small ones, so both neighbours must still be written. The
        // last small table keeps its position number, Table 3.
        const QString answer = "| a |\n|---|\n| 1 |\n\n## Big\n" + c.table + "\n| z |\n|---|\n";
        const QString folder = dir.path() + "/SOLVANE files/" + c.name + "/M";
        EXPECT_EQ(QCoro::waitFor(saveGeneratedTableFile(answer, "M", c.name)), folder + "/Table 1.csv")
            << c.name;
        EXPECT_EQ(QFileInfo::exists(folder + "/Big.csv"), c.written) << c.name;
        EXPECT_EQ(log.contains("saveGeneratedTableFile: table \"Big\" failed: too large"), !c.written)
            << c.name;
        EXPECT_EQ(readAll(folder + "/Table 3.csv"), QByteArray("\xEF\xBB\xBF"
                                                               "z\n"))
            << c.name;
    }
    // Nothing else to write: no folder is made.
    solvane::LogCapture log;
    // With the oversized table as the only one, nothing is written and no prompt folder is
    // created. The log names the table by its default title.
    EXPECT_EQ(QCoro::waitFor(saveGeneratedTableFile(table(300, 300, "|b"), "M", "Only big")), "");
    EXPECT_TRUE(log.contains("saveGeneratedTableFile: table \"Table 1\" failed: too large"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/SOLVANE files/Only big"));
}

TEST_F(Files, HugeAnswerWithTenThousandRows) {
    // Ten thousand rows, each carrying bold, link and code markup, push the answer past 900000
    // UTF-8 bytes.
    QString answer = "## Big\n| id | name | note |\n|---|---|---|\n";
    for (int i = 0; i < 10000; ++i) {
        answer += QString("| %1 | name %1 | **n** [l](u) `c` %2 |\n").arg(i).arg(QString(50, 'x'));
    }
    ASSERT_GT(answer.toUtf8().size(), 900000);
    const QString path = QCoro::waitFor(saveGeneratedTableFile(answer, "M", "P"));
    const QByteArray csv = readAll(path);
    // One header line plus 10000 rows gives 10001 lines. The last row shows the markup cleaned
    // down to "n l c".
    EXPECT_EQ(csv.count('\n'), 10001);
    EXPECT_TRUE(csv.endsWith("9999,name 9999,n l c " + QByteArray(50, 'x') + "\n"));
}

} // namespace
