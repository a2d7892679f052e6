// Placeholders beyond the masking rules on ordinary text, by word (see
// tests/app/custom_code/mask_corpus/over_masking.h):
//   bench_over_masking [--words FILE] [TEXT FILE...]
// Without arguments: the repository's ordinary English and Arabic prose, mail and chat, with the
// given names most common in the UAE as mask words. Each paragraph of a text file is masked as
// one text. Exits with 1 when a file cannot be read.
#include "custom_code/actions/masker.h"
#include "over_masking.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <iostream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString wordsPath = QStringLiteral(OVER_MASKING_TEXT_DIR "/uae_given_names.txt");
    if (args.size() >= 2 && args.first() == QLatin1String("--words")) {
        wordsPath = args.at(1);
        args = args.mid(2);
    }
    if (args.isEmpty()) {
        const QDir dir(QStringLiteral(OVER_MASKING_TEXT_DIR));
        for (const QString& name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
            if (name != QLatin1String("uae_given_names.txt")) {
                args << dir.filePath(name);
            }
        }
    }
    for (const QString& path : args + QStringList{wordsPath}) {
        if (!QFileInfo(path).isReadable()) {
            std::cerr << "cannot read " << path.toStdString() << "\n";
            return 1;
        }
    }
    const QStringList words = over_masking::readList(wordsPath);
    const Masker built(7, words);
    const over_masking::Report report =
        over_masking::measure(over_masking::readParagraphs(args), words, [&built](const QString& text) {
            Masker masker = built;
            const QString masked = masker.mask(text);
            return std::make_pair(masked, masker.values());
        });
    std::cout << report.summary(int(words.size())).toStdString();
    return 0;
}
