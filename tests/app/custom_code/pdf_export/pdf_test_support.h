#pragma once
// Reading back written PDFs with poppler's command-line tools, and readable test output.

#include "custom_code/pdf/pdf_document.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace pdf_test {

// The output of a poppler tool run on a PDF file; empty when it fails.
inline QString runTool(const QString& tool, QStringList args) {
    QProcess process;
    process.start(tool, args);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of one page (from 1), or of the whole file when page is 0. Arabic comes back in
// its presentation forms; the compatibility normalisation turns them into the letters typed.
inline QString pdfText(const QString& path, int page = 0) {
    QStringList args = {"-enc", "UTF-8"};
    if (page > 0) {
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    }
    return runTool("pdftotext", args << path << "-").normalized(QString::NormalizationForm_KC);
}

// A line of pdfinfo's report, such as "Pages" or "Page size", without its name.
inline QString pdfInfo(const QString& path, const QString& field) {
    for (const QString& line : runTool("pdfinfo", {path}).split('\n')) {
        if (line.startsWith(field + ':')) {
            return line.mid(field.size() + 1).trimmed();
        }
    }
    return QString();
}

inline int pageCount(const QString& path) {
    return pdfInfo(path, "Pages").toInt();
}

} // namespace pdf_test
