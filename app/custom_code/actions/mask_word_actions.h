#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

// The user's own mask words, in mask_words of the open local database (created when missing).
// A word is unique regardless of the case of its ASCII letters. Each action logs
// "<action> failed: <error>" and returns a neutral value on an error (false from the writers,
// which return true when nothing failed).

// Every word (a missing one as the empty text), sorted ignoring ASCII case; empty on failure.
QCoro::Task<QStringList> loadMaskWords();
// Stores the trimmed word unless a word equal to it ignoring case is stored; a blank word does
// nothing.
QCoro::Task<bool> addMaskWord(QString word);
// Removes the words equal to the trimmed word ignoring case.
QCoro::Task<bool> removeMaskWord(QString word);
