// TextSearch: the find pattern of the find options and Find All over many documents, off the GUI thread.
#pragma once

#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// The find options; the bits persist in the find dialog's settings one by one.
struct FIND_OPTIONS {
    bool MatchCase = false;
    bool WholeWord = false;
    bool UseRegexp = false;   // wildcards: * any run, ? one character, [..] a set, \ escapes
};

// One matching line: the first match in it.
struct FIND_RESULT {
    int DocIndex = -1;   // into the document list searched
    int Line = 0;        // 1-based
    int Column = 0;      // 0-based, in the unchanged line
    int Length = 0;
    QString LineText;
};

// A document to search: its text when given (an open document with unsaved
// edits), else the file at Path is read by the search.
Q_DECLARE_METATYPE(FIND_RESULT)

struct FIND_DOCUMENT {
    QString Path;
    QString Text;
    bool HasText = false;
};

namespace TextSearch {

// A regular expression for a shell wildcard: unanchored, and no part of it
// can match a line feed, so every match lies within one line.
QString WildcardToRegExp(const QString &Wildcard);

// Text that the expression matches literally, character for character.
QString EscapeLiteral(const QString &Text);

// The pattern of the find-what text under the options. Whole Word: no
// letter, digit or underscore right before or after the match. Find All
// takes a wildcard as written (Whole Word plays no part there); Find Next
// passes WholeWordAlways and keeps to whole words with wildcards too.
QRegularExpression BuildPattern(const QString &Text, const FIND_OPTIONS &Options, bool WholeWordAlways = false);

// Appends one result per line of Text (lines split at LF; a last line
// without one counts) that the pattern matches, with its first match.
void FindInText(const QString &Text, const QRegularExpression &Pattern, int DocIndex, QVector<FIND_RESULT> &Results);

// Every document in list order, split over worker threads; results in list
// order. Progress(done) is called from the workers (any thread) after each
// document; a set Cancel stops early. Thread: any.
QVector<FIND_RESULT> FindAll(const QList<FIND_DOCUMENT> &Documents, const QRegularExpression &Pattern,
                             const std::atomic<bool> &Cancel, const std::function<void(int)> &Progress = {});

} // namespace TextSearch

// A Find All that runs in a thread of its own and reports to the GUI thread
// through queued signals. The creator starts it and keeps it until Finished;
// Cancel ends the search early and Finished still comes. Thread: created and
// owned in the GUI thread; the search runs in a std::thread it joins.
class CFindAllJob : public QObject {
    Q_OBJECT
public:
    CFindAllJob(QList<FIND_DOCUMENT> Documents, QRegularExpression Pattern, QObject *pParent = nullptr);
    ~CFindAllJob() override;

    void Start();
    void Cancel() { m_cancel = true; }
    bool IsCanceled() const { return m_cancel; }
    int GetDocumentCount() const { return int(m_documents.size()); }
    const QList<FIND_DOCUMENT> &GetDocuments() const { return m_documents; }

signals:
    // Documents searched so far; at most every 50 ms.
    void Progress(int Done, int Total);
    void Finished(QVector<FIND_RESULT> Results);

private:
    QList<FIND_DOCUMENT> m_documents;
    QRegularExpression m_pattern;
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;
};
